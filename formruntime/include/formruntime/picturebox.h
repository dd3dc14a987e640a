#pragma once
#include "formruntime/control.h"
#include "formruntime/layout.h"
#include "formruntime/surface.h"

namespace fr {

// A control to draw and print on.
class PictureBox : public Control, public Surface {
public:
    static constexpr Kind kKind = Kind::PictureBox;

private:
    friend class Internals; // the runtime makes it, with its private side and canvas
    PictureBox(std::unique_ptr<ControlPrivate> d, Canvas* canvas);
};

} // namespace fr
