#pragma once
#include <QByteArray>
#include <QtGlobal>

#include "pictures/budget.h"
#include "pictures/picturefile.h"
#include "pictures/pictureresult.h"

// A JPEG's header walked from the start marker to its first scan, segment by segment, hopping
// over each by its length, before libjpeg reads any of it: libjpeg reads on through any fill.

namespace fr::jpeg {

struct HeaderWalk {
    qint64 end = 0; // just past the first scan's header
    int orientation = 1;
    QByteArray profile; // the ICC profile its APP2 pieces make, when they are all there
};

// A failure for a file with no first scan within the bounds of a header.
Result<HeaderWalk> walkHeader(const PictureFile& file);

} // namespace fr::jpeg
