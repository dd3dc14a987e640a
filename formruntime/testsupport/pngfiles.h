#pragma once
// PNG files changed for tests the way a hostile or careless writer leaves them, each chunk's
// CRC made to match so that libpng takes the file as whole.

#include <QByteArray>

namespace fr::test {

// Any PNG with its header's size fields set to what a hostile file claims.
QByteArray withClaimedPngSize(QByteArray png, int width, int height);

} // namespace fr::test
