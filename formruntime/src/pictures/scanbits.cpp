#include "pictures/scanbits.h"

namespace fr::jpeg::eighth {

// At a restart: the bits left go, and the next marker must be RSTn.
void ScanBits::restart(int n)
{
    m_acc = 0;
    m_count = 0;
    if (m_marker == 0) {
        for (;;) {
            int b = byte();
            while (b >= 0 && b != 0xFF)
                b = byte();
            do
                b = byte();
            while (b == 0xFF);
            if (b < 0)
                throw Unreadable();
            if (b != 0) {
                m_marker = b;
                break;
            }
        }
    }
    if (m_marker != 0xD0 + n)
        throw Unreadable(); // libjpeg would have to resynchronise
    m_marker = 0;
}

} // namespace fr::jpeg::eighth
