#pragma once
#include "controls/controlprivate.h"
#include "drawing/canvaswidget.h"
#include "drawing/colors.h"
#include "formruntime/layout.h"

namespace fr {

// A window and its controls take the table's colors, and the desktop's palette where the table
// gives none, by the rule of readable(). Each is called once the widgets are built and again at
// every change of the desktop's palette, the window first and a frame before what stands in it.

// Returns the ground the form's controls stand on.
Shade colorWindow(CanvasWidget& window, const Props& props);
// Returns the ground of the controls that stand in it, for a frame.
Shade colorControl(ControlPrivate& d, const Shade& containerGround);

} // namespace fr
