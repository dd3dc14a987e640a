#pragma once
#include "formruntime/control.h"
#include "formruntime/surface.h"

namespace fr {

class PictureBox : public Control, public Surface {
public:
    PictureBox(ControlPrivate* d, Canvas* canvas) : Control(d), Surface(canvas) {}
};

} // namespace fr
