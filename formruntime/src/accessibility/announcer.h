#pragma once
#include <QPointer>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "formruntime/layout.h"

namespace fr {

class Canvas;
class CanvasWidget;
class Control;

// Tells a screen reader what the handlers of a key press or click changed on a form, once they
// are done: each caption, text box text and printed line that changed outside the focused
// control, in the table's tab order, a text box with the label that names it ("Всего очков:
// 24"), everything else by its text alone, each text once. Nothing for what did not change,
// for hidden controls and pictures, or for what the focused control says itself.
class Announcer {
public:
    // The form's window and its controls by their table names.
    Announcer(const Layout& layout, CanvasWidget& window, const std::map<std::string, Control*, std::less<>>& controls);
    ~Announcer();
    Announcer(const Announcer&) = delete;
    Announcer& operator=(const Announcer&) = delete;

    void before();           // as the first handler starts
    void after();            // once the last is done: tells the changes
    static void beforeAll(); // of every form alive
    static void afterAll();

private:
    struct Watched {
        Kind kind;
        QPointer<QWidget> widget;
        QPointer<QWidget> label; // a text box's, where a label names it
        Canvas* canvas = nullptr;
    };
    struct Shown {
        QString text;
        std::vector<std::pair<QPoint, QString>> lines;
        std::uint64_t printCount = 0;
    };
    Shown shownBy(const Watched& watched) const;
    QString changes() const; // the words for what changed since before(), or none

    QPointer<QWidget> m_window;
    std::vector<Watched> m_watched; // in tab order, ties in table order
    std::vector<Shown> m_before;
    bool m_taken = false;
};

} // namespace fr
