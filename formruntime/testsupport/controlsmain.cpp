// PROGRAM_controls: where each control of the program's window lies and what a screen reader
// calls it, for its end-to-end tests (tools/xsession.sh), which so click and look at controls by
// name rather than by pixels worked out by hand. One tab-separated line a control:
//   NAME  ROLE  ACCESSIBLE-NAME  X  Y  W  H
// in the order of the layout table, the form first: its table name, its role and name as Qt's
// accessibility interface gives them to a screen reader, and its rectangle in pixels of the
// window's client area as the table places it (a frame's controls counted from the frame).
// The rows of a list follow it as NAME.ROW, where the window shows them once its Load has run.

#include <QAccessible>
#include <QMetaEnum>
#include <cstdio>
#include <map>
#include <string>

#include "core/units.h"
#include "form1.h"
#include "form1_layout.h"
#include "frtest.h"

namespace {

void print(const std::string& name, QAccessibleInterface* a, const QRect& r)
{
    const char* role = a ? QMetaEnum::fromType<QAccessible::Role>().valueToKey(a->role()) : nullptr;
    const QString said = a ? a->text(QAccessible::Name) : QString();
    std::printf("%s\t%s\t%s\t%d\t%d\t%d\t%d\n", name.c_str(), role ? role : "-", said.simplified().toUtf8().constData(), r.x(), r.y(),
        r.width(), r.height());
}

} // namespace

int main(int argc, char** argv)
{
    fr::test::useOffscreenPlatform();
    QApplication app(argc, argv);
    fr::test::startRuntime();
    auto form = std::make_unique<Form1>();
    form->show();
    QWidget* window = fr::test::windowOf(*form);
    std::map<std::string, QPoint> origins; // of the frames, in the window
    for (const fr::Row& row : Form1Layout) {
        using fr::units::pixels;
        QRect r(pixels(row.left), pixels(row.top), pixels(row.width), pixels(row.height));
        if (row.kind == fr::Kind::Form) {
            print(row.name, QAccessible::queryAccessibleInterface(window), QRect(QPoint(0, 0), r.size()));
            continue;
        }
        if (row.props.in)
            r.translate(origins.at(row.props.in));
        if (row.kind == fr::Kind::Frame)
            origins[row.name] = r.topLeft();
        QWidget* widget = fr::test::widgetOf(form->control(row.name));
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(widget);
        print(row.name, a, r);
        if (row.kind != fr::Kind::ListBox || !a)
            continue;
        const QPoint windowAt = window->mapToGlobal(QPoint(0, 0));
        for (int i = 0, rows = 0; i < a->childCount(); ++i) {
            QAccessibleInterface* item = a->child(i);
            if (item && item->role() == QAccessible::ListItem)
                print(std::string(row.name) + "." + std::to_string(rows++), item, item->rect().translated(-windowAt));
        }
    }
    form.reset();
    fr::test::stopPictures();
    return 0;
}
