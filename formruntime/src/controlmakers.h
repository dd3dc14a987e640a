#pragma once
#include <QGroupBox>
#include <QWidget>
#include <memory>
#include <optional>

#include "controlprivate.h"
#include "formruntime/control.h"
#include "formruntime/layout.h"

namespace fr {

// Makes the widget of one table row inside parent, in its place, font and colours, with what
// its kind needs of its own, sets it as d's widget and returns the control a program reaches it
// by. d comes with the row's name, kind and font already set.
std::unique_ptr<Control> makeControl(const Row& row, QWidget* parent, ControlPrivate& d);
// A frame's line and title in its font; the title on a ground of its own where one is given.
void styleFrame(QGroupBox* frame, const QFont& font, std::optional<QColor> titleGround);

} // namespace fr
