#pragma once
// The one way behind the public classes, for the runtime's own sources and the test support:
// the private side of a control or a form, the canvas behind a surface, the data behind a
// picture. The public headers name this class as their only friend, so programs see none of it.

#include <QString>
#include <memory>

#include "controls/controlprivate.h"
#include "drawing/canvas.h"
#include "formruntime/control.h"
#include "formruntime/form.h"
#include "formruntime/picture.h"
#include "formruntime/picturebox.h"
#include "formruntime/surface.h"

namespace fr {

class FormPrivate; // form/formprivate.h, for those on the form's floor and the test support

class Internals {
public:
    static ControlPrivate& of(const Control& control) { return *control.m_d; }
    static FormPrivate& of(const Form& form) { return *form.m_d; }
    static Canvas& canvasOf(const Surface& surface) { return *surface.m_canvas; }
    static const std::shared_ptr<const PictureData>& dataOf(const Picture& picture) { return picture.m_data; }

    static Picture makePicture(std::shared_ptr<const PictureData> data) { return Picture(std::move(data)); }
    // None, for a picture that cannot be shown, and why, in the warning's words.
    static Picture makeFailedPicture(const QString& words) { return Picture(words.toStdString()); }
    static QString failureOf(const Picture& picture) { return QString::fromStdString(picture.m_failure); }
    static std::unique_ptr<PictureBox> makePictureBox(std::unique_ptr<ControlPrivate> d, Canvas* canvas)
    {
        return std::unique_ptr<PictureBox>(new PictureBox(std::move(d), canvas));
    }
};

} // namespace fr
