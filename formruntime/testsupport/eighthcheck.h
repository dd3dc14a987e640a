#pragma once
// The eighth-scale reading of a progressive JPEG against libjpeg's own decode of the whole file
// at an eighth, for the tests and the fuzzer that compare them.

#include <QByteArray>
#include <QString>
#include <QtGlobal>

namespace fr::test {

struct EighthCheck {
    bool served = false; // read for an eighth's terms alone, not libjpeg's own way
    QString difference;  // empty when it holds: what differs from libjpeg's own decode
};

// The file decoded as the runtime decodes it at the smallest size an eighth covers. Where that
// reading serves, libjpeg's own decode of the whole file must succeed without damage and give
// the same pixels; where it does not, the runtime's decode must be libjpeg's own. Files that
// claim more than maxPixels are not compared (libjpeg's own decode holds every coefficient).
EighthCheck checkEighth(const QByteArray& jpeg, qint64 maxPixels = qint64(1) << 22);

} // namespace fr::test
