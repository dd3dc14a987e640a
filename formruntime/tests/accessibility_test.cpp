// What a screen reader user hears of a form: the results handlers write, told once they are done;
// the text of text boxes and of printed lines; the focus arriving in a text box.

#include <QAccessible>
#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QtTest>
#include <functional>
#include <vector>

#include "formruntime/form.h"
#include "formruntime/picture.h"
#include "frtest.h"

namespace {

// Text1 is named by Label1 above it; Text2 has no label above it.
const fr::Layout kLayout = {
    {"Form1", fr::Kind::Form, "Form1", 60, 345, 6000, 4500, {}, {}, -1},
    {"Label1", fr::Kind::Label, "Всего очков:", 1500, 150, 1500, 450, {}, {}, 6},
    {"Text1", fr::Kind::TextBox, "0", 1500, 600, 1500, 450, {}, {}, 3},
    {"Text2", fr::Kind::TextBox, "0", 150, 1500, 900, 450, {}, {}, 0},
    {"Label2", fr::Kind::Label, "", 1500, 1500, 2500, 450, {}, {}, 5},
    {"Label3", fr::Kind::Label, "Скрыта", 1500, 2100, 1500, 450, {}, {.visible = false}, 7},
    {"Command1", fr::Kind::CommandButton, "Ещё", 150, 2700, 1200, 450, {}, {}, 1},
    {"Picture1", fr::Kind::PictureBox, "", 3000, 2700, 2000, 1500, {}, {}, 4},
    {"Image1", fr::Kind::Image, "", 4500, 150, 900, 900, {}, {.stretch = true}, -1},
    {"List1", fr::Kind::ListBox, "", 150, 3300, 1200, 900, {}, {}, 2},
};

// Values with captions beside them, above them, or none: a label that starts blank is a value.
const fr::Layout kCaptioned = {
    {"Form1", fr::Kind::Form, "Form1", 60, 345, 6000, 4500, {}, {}, -1},
    {"Label4", fr::Kind::Label, "У меня", 150, 150, 1200, 450, {}, {}, 3},
    {"Label3", fr::Kind::Label, " ", 1500, 150, 1200, 450, {}, {}, 2},
    {"Label5", fr::Kind::Label, "очков", 2850, 60, 900, 600, {}, {}, 4},
    {"Label6", fr::Kind::Label, "Результат :", 150, 900, 2400, 450, {}, {}, 5},
    {"Label1", fr::Kind::Label, "", 150, 1450, 2400, 450, {}, {}, 1},
    {"Label7", fr::Kind::Label, "Корень Х1=", 150, 2200, 1500, 450, {}, {}, 6},
    {"Label2", fr::Kind::Label, "", 1700, 2200, 2000, 450, {}, {}, 0},
    {"Label8", fr::Kind::Label, "", 150, 3000, 1500, 450, {}, {}, 7},
    {"Label9", fr::Kind::Label, "", 1700, 3000, 1500, 450, {}, {}, 8},
    {"Label10", fr::Kind::Label, "Далеко", 4300, 2200, 1500, 450, {}, {}, 9},
    {"Command1", fr::Kind::CommandButton, "Ещё", 150, 3700, 1200, 450, {}, {}, 10},
};

// The handlers of the clicks, one after the other.
using Clicks = std::vector<std::function<void(fr::Form&)>>;

} // namespace

Q_DECLARE_METATYPE(Clicks)

class AccessibilityTest : public QObject {
    Q_OBJECT
private slots:
    void init() { fr::test::resetRuntime(); }
    void handlerChangesAreAnnounced_data();
    void handlerChangesAreAnnounced();
    void valuesAreToldWithTheirCaptions_data();
    void valuesAreToldWithTheirCaptions();
    void noTableNameIsSpoken();
    void whatTheFocusSaysIsNotAnnouncedAgain_data();
    void whatTheFocusSaysIsNotAnnouncedAgain();
    void announcingShowsNothingAndKeepsTheFocus();
    void focusArrivingInATextBoxComesFirst();
    void textBoxTextIsOneRun_data();
    void textBoxTextIsOneRun();
    void printedLinesAreTheSurfacesText();

private:
    QStringList announcedBy(fr::Form& form, const Clicks& clicks);
};

// Each click runs as a user's would, through the event queue, with the focus on Command1.
QStringList AccessibilityTest::announcedBy(fr::Form& form, const Clicks& clicks)
{
    fr::test::ScreenReaderLog log;
    for (const auto& handler : clicks) {
        form.button("Command1").onClick = [&form, handler] { handler(form); };
        fr::test::widgetOf(form.button("Command1"))->setFocus();
        form.button("Command1").click();
    }
    return log.announcements();
}

void AccessibilityTest::handlerChangesAreAnnounced_data()
{
    QTest::addColumn<Clicks>("clicks");
    QTest::addColumn<QStringList>("told"); // one message a click that changed something
    const auto caption = [](const char* label, const char* text) {
        return [=](fr::Form& f) { f.label(label).setCaption(text); };
    };
    QTest::newRow("a label by its caption") << Clicks{caption("Label2", "Ты выиграл!")} << QStringList{"Ты выиграл!"};
    QTest::newRow("a text box by the label above it and its text")
        << Clicks{[](fr::Form& f) { f.textBox("Text1").setText(" 24"); }} << QStringList{"Всего очков: 24"};
    QTest::newRow("a text box with no label by its text")
        << Clicks{[](fr::Form& f) { f.textBox("Text2").setText("7"); }} << QStringList{"7"};
    QTest::newRow("in tab order, not in the order written")
        << Clicks{[](fr::Form& f) {
               f.label("Label2").setCaption("Ты проиграл!");
               f.textBox("Text1").setText("22");
               f.textBox("Text2").setText("12");
           }}
        << QStringList{"12. Всего очков: 22. Ты проиграл!"};
    QTest::newRow("each click its own message, only its own changes")
        << Clicks{caption("Label2", "Один"), [](fr::Form& f) { f.textBox("Text2").setText("2"); }}
        << QStringList{"Один", "2"};
    QTest::newRow("a caption written as it was, once and again")
        << Clicks{caption("Label2", "Ты выиграл!"), caption("Label2", "Ты выиграл!")} << QStringList{"Ты выиграл!", "Ты выиграл!"};
    QTest::newRow("a text written as it was")
        << Clicks{[](fr::Form& f) { f.textBox("Text1").setText("0"); }} << QStringList{"Всего очков: 0"};
    QTest::newRow("what the handler did not write, though it shows")
        << Clicks{[](fr::Form& f) { f.label("Label2").setCaption("Ты выиграл!"); }, [](fr::Form& f) { f.textBox("Text2").setText("4"); }}
        << QStringList{"Ты выиграл!", "4"};
    QTest::newRow("a caption written and written back")
        << Clicks{[](fr::Form& f) {
               f.label("Label2").setCaption("Промежуточный");
               f.label("Label2").setCaption("");
           }}
        << QStringList{};
    QTest::newRow("a caption cleared or blank") << Clicks{caption("Label2", "Был"), caption("Label2", "  ")} << QStringList{"Был"};
    QTest::newRow("a hidden label") << Clicks{caption("Label3", "Новое")} << QStringList{};
    QTest::newRow("a label shown with its caption as it was")
        << Clicks{[](fr::Form& f) { f.label("Label3").setVisible(true); }} << QStringList{};
    QTest::newRow("a label shown and written")
        << Clicks{[](fr::Form& f) {
               f.label("Label3").setVisible(true);
               f.label("Label3").setCaption("Новое");
           }}
        << QStringList{"Новое"};
    QTest::newRow("a picture, and a text box hidden after it changed")
        << Clicks{[](fr::Form& f) {
               f.image("Image1").setPicture(fr::LoadPicture("card.bmp"));
               f.textBox("Text2").setText("5");
               f.textBox("Text2").setVisible(false);
           }}
        << QStringList{};
    QTest::newRow("the same text once")
        << Clicks{[](fr::Form& f) {
               f.textBox("Text2").setText(" 18");
               f.label("Label2").setCaption("18");
               f.Print(18.0f);
           }}
        << QStringList{"18"};
    QTest::newRow("printed lines in the order printed, the form's first")
        << Clicks{[](fr::Form& f) {
               f.label("Label2").setCaption("Я выиграл!!!");
               f.pictureBox("Picture1").Print(3);
               f.Print(5.0f);
               f.Print("12");
           }}
        << QStringList{"5. 12. 3. Я выиграл!!!"};
    QTest::newRow("printed anew after Cls, and printed again as it stood")
        << Clicks{[](fr::Form& f) { f.Print("5"); f.Print("9"); },
                  [](fr::Form& f) { f.Cls(); f.Print("5"); f.Print("8"); },
                  [](fr::Form& f) { f.Cls(); f.Print("5"); f.Print("8"); },
                  [](fr::Form& f) { f.Cls(); }}
        << QStringList{"5. 9", "5. 8", "5. 8"};
    // An axis printed from the bottom up reads from the top down; a number printed across the
    // edge is not read, and one printed on the same row reads after what lies left of it; each
    // number is said, also where another axis said it.
    QTest::newRow("printed lines in reading order, what shows")
        << Clicks{[](fr::Form& f) {
               fr::PictureBox& p = f.pictureBox("Picture1");
               p.Scale(-4, 10, 4, -10);
               for (int i : {-10, 0, 5, 10}) {
                   p.PSet(0, float(i));
                   p.Print(i);
               }
               for (int i : {4, 2, -4}) {
                   p.PSet(float(i), 0);
                   p.Print(i);
               }
               p.PSet(0, -5);
               p.Print(2);
           }}
        << QStringList{"10. 5. -4. 0. 2. 2"};
}

void AccessibilityTest::handlerChangesAreAnnounced()
{
    QFETCH(Clicks, clicks);
    QFETCH(QStringList, told);
    fr::test::ScratchFolder dir;
    QFile card(dir.filePath("card.bmp"));
    QVERIFY(card.open(QIODevice::WriteOnly));
    QImage white(8, 8, QImage::Format_RGB32);
    white.fill(Qt::white);
    card.write(fr::test::encoded(white, "BMP"));
    card.close();
    fr::Form form(kLayout);
    form.show();
    QVERIFY(QTest::qWaitForWindowActive(fr::test::windowOf(form)));
    QCOMPARE(announcedBy(form, clicks), told);
    QVERIFY(fr::test::waitForPictures());
}

void AccessibilityTest::valuesAreToldWithTheirCaptions_data()
{
    QTest::addColumn<Clicks>("clicks");
    QTest::addColumn<QStringList>("told");
    const auto caption = [](const char* label, const char* text) {
        return [=](fr::Form& f) { f.label(label).setCaption(text); };
    };
    QTest::newRow("left and right on its row") << Clicks{caption("Label3", "16")} << QStringList{"У меня 16 очков"};
    QTest::newRow("above it") << Clicks{caption("Label1", "9")} << QStringList{"Результат : 9"};
    QTest::newRow("left, the one beyond it on the row too far") << Clicks{caption("Label2", "2")} << QStringList{"Корень Х1= 2"};
    QTest::newRow("the same result twice")
        << Clicks{caption("Label2", "2"), caption("Label2", "2")} << QStringList{"Корень Х1= 2", "Корень Х1= 2"};
    QTest::newRow("a value beside a value") << Clicks{caption("Label9", "7")} << QStringList{"7"};
    QTest::newRow("a caption hidden is not said")
        << Clicks{[](fr::Form& f) {
               f.label("Label4").setVisible(false);
               f.label("Label3").setCaption("16");
           }}
        << QStringList{"16 очков"};
    QTest::newRow("a caption as it reads now")
        << Clicks{caption("Label6", "Итог:"), caption("Label1", "9")} << QStringList{"Итог:", "Итог: 9"};
    QTest::newRow("two values alike, each with its captions")
        << Clicks{[](fr::Form& f) {
               f.label("Label2").setCaption("-1");
               f.label("Label1").setCaption("-1");
           }}
        << QStringList{"Корень Х1= -1. Результат : -1"};
}

void AccessibilityTest::valuesAreToldWithTheirCaptions()
{
    QFETCH(Clicks, clicks);
    QFETCH(QStringList, told);
    fr::Form form(kCaptioned);
    form.show();
    QVERIFY(QTest::qWaitForWindowActive(fr::test::windowOf(form)));
    QCOMPARE(announcedBy(form, clicks), told);
}

// Every object a screen reader meets in the window, and every name it reads there: no table name
// but the window's own caption, "Form1".
void AccessibilityTest::noTableNameIsSpoken()
{
    fr::Form form(kLayout);
    form.listBox("List1").AddItem("Тигры");
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(fr::test::windowOf(form)));
    QStringList tableNames;
    for (const fr::Row& row : kLayout)
        tableNames << QString::fromUtf8(row.name);
    QAccessibleInterface* window = QAccessible::queryAccessibleInterface(fr::test::windowOf(form));
    QCOMPARE(window->text(QAccessible::Name), QString("Form1"));
    std::vector<QAccessibleInterface*> todo;
    for (int i = 0; i < window->childCount(); ++i)
        todo.push_back(window->child(i));
    int met = 0;
    while (!todo.empty()) {
        QAccessibleInterface* a = todo.back();
        todo.pop_back();
        if (!a)
            continue;
        ++met;
        for (QAccessible::Text t : {QAccessible::Name, QAccessible::Description, QAccessible::Value, QAccessible::Help}) {
            const QString said = a->text(t);
            for (const QString& name : tableNames) {
                if (said.contains(name))
                    QFAIL(qPrintable(QString("an object of role %1 says \"%2\"").arg(int(a->role())).arg(said)));
            }
        }
        for (int i = 0; i < a->childCount(); ++i)
            todo.push_back(a->child(i));
    }
    QVERIFY(met >= int(kLayout.size()) - 1);
}

void AccessibilityTest::whatTheFocusSaysIsNotAnnouncedAgain_data()
{
    QTest::addColumn<QString>("focus");
    QTest::addColumn<QStringList>("told");
    // The handler writes Text2, the row the list is on and the button's caption into labels.
    QTest::newRow("the focused text box echoes its own text") << "Text2" << QStringList{"Тигры. Ещё"};
    QTest::newRow("the focused list says its row") << "List1" << QStringList{"9. Ещё"};
    QTest::newRow("the focused button says its caption") << "Command1" << QStringList{"9. Тигры"};
}

void AccessibilityTest::whatTheFocusSaysIsNotAnnouncedAgain()
{
    QFETCH(QString, focus);
    QFETCH(QStringList, told);
    fr::Form form(kLayout);
    form.listBox("List1").AddItem("Тигры");
    form.listBox("List1").AddItem("Попугаи");
    form.show();
    QVERIFY(QTest::qWaitForWindowActive(fr::test::windowOf(form)));
    form.listBox("List1").setListIndex(0);
    form.button("Command1").onClick = [&form] {
        form.textBox("Text2").setText("9");
        form.label("Label2").setCaption(form.listBox("List1").text());
        form.label("Label3").setVisible(true);
        form.label("Label3").setCaption("Ещё");
    };
    QWidget* focused = fr::test::widgetOf(form.control(focus.toStdString()));
    focused->setFocus();
    QCOMPARE(QApplication::focusWidget(), focused);
    fr::test::ScreenReaderLog log;
    form.button("Command1").click();
    QCOMPARE(log.announcements(), told);
}

void AccessibilityTest::announcingShowsNothingAndKeepsTheFocus()
{
    fr::Form form(kLayout);
    form.show();
    QWidget* window = fr::test::windowOf(form);
    QVERIFY(QTest::qWaitForWindowActive(window));
    const QList<QWidget*> before = window->findChildren<QWidget*>();
    // No screen reader listens: nothing is made for one.
    form.button("Command1").onClick = [&form] { form.label("Label2").setCaption("Без слушателя"); };
    form.button("Command1").click();
    QCOMPARE(window->findChildren<QWidget*>(), before);
    QWidget* text = fr::test::widgetOf(form.textBox("Text2"));
    text->setFocus();
    QCOMPARE(announcedBy(form, {[](fr::Form& f) { f.label("Label2").setCaption("Итог"); }}), QStringList{"Итог"});
    QCOMPARE(QApplication::focusWidget(), fr::test::widgetOf(form.button("Command1"))); // where announcedBy put it
    for (QWidget* w : window->findChildren<QWidget*>()) {
        if (before.contains(w))
            continue;
        // What the announcement added has no size and takes no focus or click.
        QVERIFY2(w->geometry().isEmpty() && w->focusPolicy() == Qt::NoFocus, qPrintable(w->objectName()));
        QVERIFY(w->parentWidget() == window || !before.contains(w->parentWidget()));
    }
    QCOMPARE(window->childAt(0, 0), nullptr);
    // However many results are told, what is kept for them stays a few widgets.
    Clicks many;
    for (int i = 0; i < 40; ++i)
        many.push_back([i](fr::Form& f) { f.label("Label2").setCaption(std::to_string(i)); });
    QCOMPARE(announcedBy(form, many).size(), 40);
    const qsizetype added = window->findChildren<QWidget*>().size() - before.size();
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
    QCOMPARE(added, 0); // Qt's announcements need no widget at all
#else
    QVERIFY2(added > 0 && added <= 10, qPrintable(QString::number(added)));
#endif
}

// Qt reports the caret and selection of a text box the focus moves into before the focus
// itself; Orca then never names the box. Typing is still echoed.
void AccessibilityTest::focusArrivingInATextBoxComesFirst()
{
#if QT_VERSION < QT_VERSION_CHECK(6, 8, 0)
    // Qt 6.4 hands its events to an update handler only while the platform's accessibility is
    // on, which only Qt's private side can switch on offscreen; Orca's tests hear it there.
    QSKIP("Qt before 6.8 passes update handlers by while no screen reader listens");
#endif
    fr::Form form(kLayout);
    form.show();
    QVERIFY(QTest::qWaitForWindowActive(fr::test::windowOf(form)));
    QWidget* empty = fr::test::widgetOf(form.textBox("Text1"));
    QWidget* filled = fr::test::widgetOf(form.textBox("Text2"));
    form.textBox("Text1").setText("");
    form.textBox("Text2").setText("13");
    fr::test::widgetOf(form.listBox("List1"))->setFocus(); // tab 2: Tab goes on to Text1
    fr::test::ScreenReaderLog log;
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), empty);
    QTest::keyClicks(empty, "42");
    QTest::keyClick(empty, Qt::Key_Tab, Qt::ShiftModifier); // back to the list
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ShiftModifier);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ShiftModifier); // Text2, chosen whole
    QCOMPARE(QApplication::focusWidget(), filled);
    QTest::keyClick(filled, Qt::Key_Tab); // out of it again, unchoosing its text
    const auto isText = [](QAccessible::Event type) {
        return type == QAccessible::TextCaretMoved || type == QAccessible::TextSelectionChanged;
    };
    std::vector<std::pair<QObject*, QAccessible::Event>> heard;
    for (const auto& e : log.events()) {
        if ((e.object == empty || e.object == filled) && (isText(e.type) || e.type == QAccessible::Focus || e.type == QAccessible::TextInserted))
            heard.emplace_back(e.object, e.type);
    }
    // The focus first; then for each key typed the text and the caret; no caret or selection
    // from the focus moving in or out.
    const std::vector<std::pair<QObject*, QAccessible::Event>> expected = {
        {empty, QAccessible::Focus},
        {empty, QAccessible::TextInserted}, {empty, QAccessible::TextCaretMoved},
        {empty, QAccessible::TextInserted}, {empty, QAccessible::TextCaretMoved},
        {filled, QAccessible::Focus},
    };
    QCOMPARE(heard, expected);
    QCOMPARE(QAccessible::queryAccessibleInterface(empty)->text(QAccessible::Name), QString("Всего очков:"));
}

void AccessibilityTest::textBoxTextIsOneRun_data()
{
    QTest::addColumn<int>("alignment");
    QTest::addColumn<QString>("text");
    QTest::newRow("left") << int(fr::Alignment::Left) << "13";
    QTest::newRow("centred") << int(fr::Alignment::Center) << "-3,5";
    QTest::newRow("right") << int(fr::Alignment::Right) << "Всего";
}

void AccessibilityTest::textBoxTextIsOneRun()
{
    QFETCH(int, alignment);
    QFETCH(QString, text);
    fr::Layout layout = kLayout;
    layout[2].props.alignment = fr::Alignment(alignment);
    fr::Form form(layout);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(fr::test::windowOf(form)));
    auto* box = static_cast<QLineEdit*>(fr::test::widgetOf(form.textBox("Text1")));
    form.textBox("Text1").setText(text.toStdString());
    box->repaint(); // Qt places the text as it paints it, and finds points where it was painted
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(box);
    QAccessibleTextInterface* t = a->textInterface();
    QVERIFY(t && a->editableTextInterface());
    QCOMPARE(t->characterCount(), int(text.size()));
    QCOMPARE(t->text(0, t->characterCount()), text);
    QCOMPARE(a->text(QAccessible::Value), text);
    // One run of no attributes over the whole text, from wherever it is asked.
    for (int offset = 0; offset < text.size(); ++offset) {
        int start = -1, end = -1;
        QCOMPARE(t->attributes(offset, &start, &end), QString());
        QCOMPARE(std::pair(start, end), std::pair(0, int(text.size())));
    }
    box->selectAll();
    int start = -1, end = -1;
    QCOMPARE(t->selectionCount(), 1);
    t->selection(0, &start, &end);
    QCOMPARE(std::pair(start, end), std::pair(0, int(text.size())));
    // Each character where it is drawn, left to right inside the box, and found there again.
    const QRect boxOnScreen(box->mapToGlobal(QPoint(0, 0)), box->size());
    int lastRight = boxOnScreen.left();
    for (int i = 0; i < text.size(); ++i) {
        const QRect r = t->characterRect(i);
        QVERIFY2(boxOnScreen.contains(r) && r.width() > 1, qPrintable(QString::number(i)));
        QVERIFY(r.left() >= lastRight - 1);
        lastRight = r.right();
        QCOMPARE(t->offsetAtPoint(r.center() - QPoint(r.width() / 4, 0)), i);
    }
    const QRect first = t->characterRect(0);
    if (fr::Alignment(alignment) == fr::Alignment::Left)
        QVERIFY(first.left() - boxOnScreen.left() < box->width() / 4);
    if (fr::Alignment(alignment) == fr::Alignment::Right)
        QVERIFY(boxOnScreen.right() - t->characterRect(text.size() - 1).right() < box->width() / 4);
    t->setSelection(0, 1, 2);
    QCOMPARE(box->selectedText(), text.mid(1, 1));
    a->editableTextInterface()->replaceText(0, 1, "9");
    QCOMPARE(QString::fromStdString(form.textBox("Text1").text()), "9" + text.mid(1));
}

void AccessibilityTest::printedLinesAreTheSurfacesText()
{
    fr::Form form(kLayout);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(fr::test::windowOf(form)));
    fr::PictureBox& picture = form.pictureBox("Picture1");
    QWidget* pictureWidget = fr::test::widgetOf(picture);
    const auto textOf = [](QObject* o) {
        QAccessibleTextInterface* t = QAccessible::queryAccessibleInterface(o)->textInterface();
        return t ? t->text(0, t->characterCount()) : QString("(no text)");
    };
    QWidget* window = fr::test::windowOf(form);
    QCOMPARE(textOf(window), QString());
    form.Print(5.0f);
    form.Print("12");
    picture.Print(-3);
    QCOMPARE(textOf(window), QString("5\n12"));
    QCOMPARE(textOf(pictureWidget), QString("-3"));
    QAccessibleTextInterface* t = QAccessible::queryAccessibleInterface(window)->textInterface();
    // "5" at the client area's corner, "12" a line below it, and each found where it stands.
    const QPoint corner = window->mapToGlobal(QPoint(0, 0));
    const QRect five = t->characterRect(0);
    const QRect one = t->characterRect(2);
    QCOMPARE(five.topLeft(), corner);
    QCOMPARE(one.left(), corner.x());
    QCOMPARE(one.top(), corner.y() + five.height());
    QVERIFY(t->characterRect(3).left() >= one.right());
    QCOMPARE(t->offsetAtPoint(five.center()), 0);
    QCOMPARE(t->offsetAtPoint(t->characterRect(3).center()), 3);
    QCOMPARE(t->offsetAtPoint(corner + QPoint(200, 200)), -1);
    // Inside the picture box's border.
    const QRect minus = QAccessible::queryAccessibleInterface(pictureWidget)->textInterface()->characterRect(0);
    QCOMPARE(minus.topLeft(), pictureWidget->mapToGlobal(pictureWidget->contentsRect().topLeft()));
    // Printed again where a line began, a line replaces it; below the client area nothing is
    // shown, and nothing is read; Cls clears all.
    picture.Cls();
    picture.Print("старое");
    picture.Cls();
    picture.Print("новое");
    QCOMPARE(textOf(pictureWidget), QString("новое"));
    for (int i = 0; i < 60; ++i)
        picture.Print(i);
    const QStringList lines = textOf(pictureWidget).split('\n');
    QVERIFY(lines.size() > 5 && lines.size() < 60);
    QCOMPARE(lines.front(), QString("новое"));
    QCOMPARE(lines.back(), QString::number(lines.size() - 2));
    form.Cls();
    QCOMPARE(textOf(window), QString());
    // An axis printed from the bottom up reads from the top down, the numbers on the other
    // axis's row in their place among them, from the left; what is printed across the bottom or
    // the right edge, or on the far side of the left one, is not read; a number cut at the right
    // edge reads as far as it shows.
    picture.Cls();
    picture.Scale(-4, 10, 4, -10);
    for (int i = -10; i <= 10; i += 5) {
        picture.PSet(0, float(i));
        picture.Print(i);
    }
    for (float x : {4.0f, -2.0f, -4.5f}) {
        picture.PSet(x, 0);
        picture.Print(x == -2.0f ? "-2" : "9");
    }
    picture.PSet(0, -2.5f);
    picture.Print("1234567890123456789012345678901234567890");
    const QStringList shown = textOf(pictureWidget).split('\n');
    QCOMPARE(shown.mid(0, 4), (QStringList{"10", "5", "-2", "0"}));
    QCOMPARE(shown.at(5), QString("-5"));
    QCOMPARE(shown.size(), 6);
    QVERIFY2(shown.at(4).size() > 2 && shown.at(4).size() < 40 && QString("1234567890123456789012345678901234567890").startsWith(shown.at(4)),
        qPrintable(shown.at(4)));
    // A line is its text without the break after it, which a screen reader would measure on the
    // next row: "0" ends where it ends, also asked at the break before it; from its end a reader
    // goes on to the next line; lines before and after it.
    QAccessibleTextInterface* text = QAccessible::queryAccessibleInterface(pictureWidget)->textInterface();
    const int zero = int(QString("10\n5\n-2\n").size());
    int start = -1, end = -1;
    for (int offset : {zero - 1, zero}) {
        QCOMPARE(text->textAtOffset(offset, QAccessible::LineBoundary, &start, &end), QString("0"));
        QCOMPARE(std::pair(start, end), std::pair(zero, zero + 1));
        QCOMPARE(text->characterRect(end).top(), text->characterRect(start).top());
    }
    QCOMPARE(text->textAtOffset(end, QAccessible::LineBoundary, &start, &end), shown.at(4));
    QCOMPARE(start, zero + 2);
    QCOMPARE(text->textAtOffset(0, QAccessible::LineBoundary, &start, &end), QString("10"));
    QCOMPARE(text->textAtOffset(text->characterCount(), QAccessible::LineBoundary, &start, &end), QString("-5"));
    QCOMPARE(text->textBeforeOffset(zero, QAccessible::LineBoundary, &start, &end), QString("-2"));
    QCOMPARE(text->textAfterOffset(zero, QAccessible::LineBoundary, &start, &end), shown.at(4));
    QCOMPARE(text->textAfterOffset(text->characterCount() - 1, QAccessible::LineBoundary, &start, &end), QString());
}

FR_TEST_MAIN(AccessibilityTest)
#include "accessibility_test.moc"
