#pragma once
// What lies behind the public classes, for tests that look at what a user sees.

#include <QImage>
#include <QString>
#include <QWidget>

#include "formruntime/control.h"
#include "formruntime/form.h"
#include "formruntime/image.h"
#include "formruntime/picture.h"
#include "formruntime/surface.h"

namespace fr {
class PictureData;
}

namespace fr::test {

QWidget* widgetOf(const Control& control);
QWidget* windowOf(const Form& form);
const PictureData* pictureDataOf(const Picture& picture); // null for none
QString accessibleNameOf(const Control& control);         // what a screen reader reads for it now
QImage imageOf(const Surface& surface);                   // the retained drawing, with all pending work done
QImage shownImage(const Image& image);                    // the pixels an Image shows now; null when it shows none
Picture failedPicture(const QString& why);                // none, as LoadPicture gives it for a picture it cannot have, without the warning

} // namespace fr::test
