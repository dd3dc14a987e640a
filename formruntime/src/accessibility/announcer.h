#pragma once
#include <QLabel>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "formruntime/layout.h"

namespace fr {

class Canvas;
class CanvasWidget;
class Control;
class ControlPrivate;

// Tells a screen reader what the handlers of a key press or click wrote on a form, once they are
// done: each caption and text box text they wrote, also where they wrote what it showed already,
// with the captions that name it on the window (a text box's label above it, "Всего очков: 24";
// a label's captions beside it, "У меня 16 очков", or above it, "Результат : 9"), and each line
// they printed that shows, in reading order; in the table's tab order, the form's printing first.
// A caption or text said already, or said by the focused control itself, is said once; a
// printed line is said each time, since a column or an axis reads as a whole. Nothing for what
// no handler wrote, for hidden controls and pictures, or for the focused control.
class Announcer {
public:
    // The form's window and its controls by their table names.
    Announcer(const Layout& layout, CanvasWidget& window, const std::map<std::string, Control*, std::less<>>& controls);
    ~Announcer();
    Announcer(const Announcer&) = delete;
    Announcer& operator=(const Announcer&) = delete;

    void before();           // as the first handler starts
    void after();            // once the last is done: tells what they wrote
    static void beforeAll(); // of every form alive
    static void afterAll();

private:
    struct Watched {
        QPointer<QWidget> widget;
        const ControlPrivate* control = nullptr; // none for the form
        Canvas* canvas = nullptr;                // the form's or a picture box's
        QPointer<QLabel> captionBefore;          // what names it: left or above
        QPointer<QLabel> captionAfter;           // and right, on its row
    };
    QString message() const; // the words for what was written since before(), or none

    QPointer<QWidget> m_window;
    std::vector<Watched> m_watched;   // in tab order, ties in table order
    std::vector<std::uint64_t> m_was; // each one's writes or print count at before()
    bool m_taken = false;
};

} // namespace fr
