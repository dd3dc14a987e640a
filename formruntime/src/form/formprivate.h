#pragma once
#include <QWidget>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "accessibility/announcer.h"
#include "controls/controlprivate.h"
#include "drawing/canvaswidget.h"
#include "form/formscroller.h"
#include "formruntime/control.h"
#include "formruntime/layout.h"

namespace fr {

// A form's window and its controls, built once from the layout table.
class FormPrivate {
public:
    explicit FormPrivate(const Layout& layout);

    // Where the form is larger than the screen, the window it scrolls in; it goes after the form's
    // client area, which it holds only as long as that lives.
    std::unique_ptr<FormScroller> scroller;
    std::unique_ptr<CanvasWidget> window;
    std::string caption;
    Props props; // the form's row: its colors
    // The form owns its controls, in the order of the table (a frame before what stands in it);
    // each control owns its private part.
    std::vector<std::unique_ptr<Control>> controls;
    std::map<std::string, Control*, std::less<>> byName;
    std::map<std::string, std::map<int, Control*>, std::less<>> arrays;
    QWidget* firstFocus = nullptr;
    std::unique_ptr<Announcer> announcer; // last: it goes first, while the controls it watches live

    void showWindow(); // in the screen's available area, scrolling where it is larger

private:
    void buildWindow(const Row& row);
    void addControl(const Row& row);
    // Every other control stands above the pictures of its container, so that a picture larger
    // than its place, which takes its size all the same, hides no caption and takes no click.
    void layPicturesUnder();
    void setTabOrder(const Layout& layout);
    void labelByCaptionAbove(const Layout& layout); // text boxes, lists and picture boxes are named by the caption above
    void color();                                   // the window and every control, from the table and the desktop's palette
    bool coloredForHighContrast = false;            // what the desktop asked when color() last ran
};

} // namespace fr
