/*
 * Moves the whole process into a temporary folder, or leaves it where it was if none could be
 * made.
 */
#include "scratchfolder.h"

#include <QDir>

namespace fr::test {

ScratchFolder::ScratchFolder() : m_old(QDir::currentPath())
{
    if (m_dir.isValid())
        QDir::setCurrent(m_dir.path());
}

// Runs before m_dir's own destructor, so the process has left the folder by the time it is
// removed.
ScratchFolder::~ScratchFolder() { QDir::setCurrent(m_old); }

} // namespace fr::test
