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
    QTest::newRow("a caption written as it was") << Clicks{caption("Label1", "Всего очков:")} << QStringList{};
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
        << QStringList{"5. 9", "5. 8"};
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
}

FR_TEST_MAIN(AccessibilityTest)
#include "accessibility_test.moc"
