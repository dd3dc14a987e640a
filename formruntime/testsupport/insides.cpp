/*
 * Reaches through Internals for the widgets, windows, picture data and pixels behind the public
 * classes. The pointers handed out are borrowed, so callers must not delete them.
 */
#include "insides.h"

#include <QAccessible>

#include "controls/controlprivate.h"
#include "controls/imagewidget.h"
#include "controls/internals.h"
#include "form/formprivate.h"

namespace fr::test {

QWidget* widgetOf(const Control& control) { return Internals::of(control).widget; }
QWidget* windowOf(const Form& form) { return Internals::of(form).window.get(); }
const PictureData* pictureDataOf(const Picture& picture) { return Internals::dataOf(picture).get(); }

QString accessibleNameOf(const Control& control)
{
    // Asked afresh at each call; a widget without an accessible interface gives the same empty
    // string as one without a name.
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(widgetOf(control));
    return a ? a->text(QAccessible::Name) : QString();
}
QImage imageOf(const Surface& surface) { return Internals::canvasOf(surface).image(); }
QImage shownImage(const Image& image) { return Internals::of(image).widgetAs<ImageWidget>()->shown(); }
Picture failedPicture(const QString& why) { return Internals::makeFailedPicture(why); }

} // namespace fr::test
