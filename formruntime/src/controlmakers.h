#pragma once
#include <QWidget>
#include <memory>

#include "controlprivate.h"
#include "formruntime/control.h"
#include "formruntime/layout.h"

namespace fr {

// Makes the widget of one table row inside parent, in its place, font and colours, with what
// its kind needs of its own, sets it as d's widget and returns the control a program reaches it
// by. d comes with the row's name, kind and font already set.
std::unique_ptr<Control> makeControl(const Row& row, QWidget* parent, ControlPrivate& d);

} // namespace fr
