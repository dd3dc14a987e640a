#pragma once
#include <QGroupBox>
#include <QWidget>
#include <memory>
#include <optional>

#include "controls/controlprivate.h"
#include "formruntime/control.h"
#include "formruntime/layout.h"

namespace fr {

// What the runtime knows of each kind of control, one row a kind (controlmakers.cpp): the rest
// of a kind is its public class, which names its kind (CommandButton::kKind).
struct ControlKind {
    Kind kind;
    const char* name; // as the layout table writes it, and error messages say it
    // Makes the widget of one table row inside parent, in its place, font and colors, with what
    // the kind needs of its own, sets it as d's widget and returns the control a program reaches
    // it by, which takes d. d comes with the row's name, kind and font already set. None for the
    // form, which is no control.
    std::unique_ptr<Control> (*make)(const Row& row, QWidget* parent, std::unique_ptr<ControlPrivate> d);
    bool bordered; // whether a row that leaves the border out gets one
    // The stock Qt widget the kind stands on, made plain from a caption: the start-up
    // benchmark's baseline. None for the form.
    QWidget* (*makeStock)(const QString& caption, QWidget* parent);
};

const ControlKind& controlKind(Kind kind);

// The control of a table row other than the form's, made by its kind's maker.
std::unique_ptr<Control> makeControl(const Row& row, QWidget* parent, std::unique_ptr<ControlPrivate> d);
// A frame's line and title in its font; the title on a ground of its own where one is given.
void styleFrame(QGroupBox* frame, const QFont& font, std::optional<QColor> titleGround);

} // namespace fr
