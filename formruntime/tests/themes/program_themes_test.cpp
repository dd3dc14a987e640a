// One program's window under the light palette, a dark one and high-contrast ones set on the
// application while it runs. Every caption, text, list and printed text of its table, and the
// broken-picture sign in each of its pictures' places, is measured from the window's pixels; the
// light palette's figures are the design. Under every palette each has at least min(4.5:1, its
// design's contrast), and the window's ground follows the palette, or stays the table's where
// the form's row fixes it. The program is built in its run folder, as it runs, and warns of no
// picture.

#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QtTest>
#include <cstdio>
#include <map>
#include <string>

#include "drawing/colors.h"
#include "form1.h"
#include "form1_layout.h"
#include "frtest.h"
#include "textcontrast.h"

namespace {

constexpr const char* kFiller = "12,5"; // what an empty caption or text box shows while measured

// The window's ground in the application's palette: the form row's color, a system color taken
// from the palette, or else the palette's window color.
QColor windowGround() { return fr::Shade::ofTable(std::begin(Form1Layout)->props.back, QPalette::Window).now(); }
// Text shows chosen only in a list or a text box.
bool showsChosen(fr::Kind kind) { return kind == fr::Kind::ListBox || kind == fr::Kind::TextBox; }

} // namespace

class ProgramThemesTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void textsAreReadable_data();
    void textsAreReadable();
    void focusIsSeen_data();
    void focusIsSeen();
    void lightComesBackPixelForPixel();

private:
    fr::test::TextOnGround measure(const fr::Row& row);
    fr::test::TextOnGround measureChosen(const fr::Row& row); // a list's chosen row, a text box's chosen text
    void setPalette(const QPalette& palette);

    std::unique_ptr<Form1> m_form;
    std::map<std::string, fr::test::TextOnGround> m_design, m_designChosen;
    QImage m_light;
};

fr::test::TextOnGround ProgramThemesTest::measure(const fr::Row& row)
{
    if (row.kind == fr::Kind::Form)
        return fr::test::printedOn(*m_form, *m_form, [this] { m_form->Print(kFiller); });
    if (row.kind == fr::Kind::PictureBox) {
        fr::PictureBox& box = m_form->pictureBox(row.name);
        return fr::test::printedOn(*m_form, box, [&box] { box.Print(kFiller); });
    }
    return fr::test::captionOf(*m_form, m_form->control(row.name));
}

// Chosen as the user chooses, with no handler run: a list's first row, a text box's whole text
// with the focus in it (only there is it shown chosen).
fr::test::TextOnGround ProgramThemesTest::measureChosen(const fr::Row& row)
{
    QWidget* window = fr::test::windowOf(*m_form);
    QWidget* w = fr::test::widgetOf(m_form->control(row.name));
    QWidget* focus = QApplication::focusWidget();
    QRect area;
    if (auto* list = qobject_cast<QListWidget*>(w)) {
        const QSignalBlocker quiet(list);
        list->setCurrentRow(0, QItemSelectionModel::ClearAndSelect);
        const QRect rowArea = list->visualItemRect(list->item(0));
        area = QRect(list->viewport()->mapTo(window, rowArea.topLeft()), rowArea.size());
    } else if (auto* box = qobject_cast<QLineEdit*>(w)) {
        box->setFocus();
        box->selectAll();
        area = QRect(box->mapTo(window, QPoint(0, 0)), box->size());
    }
    const QPalette saved = w->palette();
    QCoreApplication::processEvents();
    const auto leaveOut = [w, saved] {
        QPalette clear = saved;
        for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText, QPalette::HighlightedText})
            clear.setColor(role, Qt::transparent);
        w->setPalette(clear);
    };
    const fr::test::TextOnGround shown = fr::test::measureText(window, area, leaveOut, [w, saved] { w->setPalette(saved); });
    if (auto* list = qobject_cast<QListWidget*>(w)) {
        const QSignalBlocker quiet(list);
        list->clearSelection();
        list->selectionModel()->clearCurrentIndex();
    } else if (auto* box = qobject_cast<QLineEdit*>(w)) {
        box->deselect();
    }
    if (focus)
        focus->setFocus();
    QCoreApplication::processEvents();
    return shown;
}

void ProgramThemesTest::setPalette(const QPalette& palette)
{
    QApplication::setPalette(palette);
    QCoreApplication::processEvents();
}

void ProgramThemesTest::initTestCase()
{
    QApplication::setCursorFlashTime(0); // a text box's cursor stays put between two pictures
    setPalette(fr::test::desktopPalettes().front().palette);
    std::string warnings;
    {
        const fr::test::StderrCapture err;
        m_form = std::make_unique<Form1>();
        m_form->show();
        QVERIFY(QTest::qWaitForWindowActive(fr::test::windowOf(*m_form)));
        QVERIFY(fr::test::waitForPictures());
        warnings = err.text();
    }
    std::fputs(warnings.c_str(), stderr);
    QVERIFY2(warnings.find("cannot load picture") == std::string::npos, warnings.c_str());
    // Every control shows, and shows a text: the empty ones are filled, as the program fills them,
    // and each picture's place shows the sign of a picture that cannot be shown.
    for (const fr::Row& row : Form1Layout) {
        if (row.kind == fr::Kind::Form)
            continue;
        m_form->control(row.name).setVisible(true);
        if (row.kind == fr::Kind::Label && QString::fromStdString(m_form->label(row.name).caption()).trimmed().isEmpty())
            m_form->label(row.name).setCaption(kFiller);
        if (row.kind == fr::Kind::TextBox && m_form->textBox(row.name).text().empty())
            m_form->textBox(row.name).setText(kFiller);
        if (row.kind == fr::Kind::PictureBox)
            m_form->pictureBox(row.name).Print(kFiller);
        if (row.kind == fr::Kind::Image)
            m_form->image(row.name).setPicture(fr::test::failedPicture("cannot load picture \"x\": no such file"));
    }
    m_form->Print(kFiller);
    for (const fr::Row& row : Form1Layout) {
        const fr::test::TextOnGround design = measure(row);
        // A form may print in the color of its ground, and show nothing (wildlife's does).
        QVERIFY2(design.pixels > 0 || row.kind == fr::Kind::Form, row.name);
        m_design.emplace(row.name, design);
        if (showsChosen(row.kind)) {
            m_designChosen.emplace(row.name, measureChosen(row));
            QVERIFY2(m_designChosen.at(row.name).pixels > 0, row.name);
        }
    }
    m_light = fr::test::windowOf(*m_form)->grab().toImage();
}

void ProgramThemesTest::textsAreReadable_data()
{
    QTest::addColumn<QPalette>("palette");
    QTest::addColumn<bool>("inactive");
    QTest::addColumn<bool>("highContrast");
    for (const auto& [name, palette, inactive, highContrast] : fr::test::desktopPalettes())
        QTest::newRow(name) << palette << inactive << highContrast;
}

// Every text at least as readable as its design, up to 4.5:1; at 7:1 where the desktop asks for
// high contrast.
void ProgramThemesTest::textsAreReadable()
{
    QFETCH(QPalette, palette);
    QFETCH(bool, inactive);
    QFETCH(bool, highContrast);
    fr::test::askHighContrast(highContrast);
    const auto noLongerAsked = qScopeGuard([] { fr::test::askHighContrast(false); });
    setPalette(palette);
    QWidget* window = fr::test::windowOf(*m_form);
    // Another window takes the keyboard, as when the user looks at the program while working in
    // another one; the program's window is then drawn in the palette's inactive colors.
    QWidget other;
    if (inactive) {
        other.setGeometry(window->geometry().right() + 10, 0, 50, 50);
        other.show();
        other.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&other));
        QVERIFY(!window->isActiveWindow());
    }
    const auto activeAgain = qScopeGuard([&] {
        if (inactive) {
            other.hide();
            window->activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(window));
        }
    });
    // The window's ground, the color most of its pixels take, is the palette's or the table's.
    QHash<QRgb, int> counts;
    const QImage shown = window->grab().toImage().convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x)
            ++counts[shown.pixel(x, y)];
    const QRgb ground = std::max_element(counts.begin(), counts.end()).key();
    QCOMPARE(QColor(ground), windowGround());

    QStringList failed;
    const auto check = [&](const QString& what, const fr::test::TextOnGround& now, const fr::test::TextOnGround& design) {
        // Below 1.5:1 the design shows its text as hardly there and asks for nothing.
        const double wanted = design.contrast() < 1.5 ? 1.0 : highContrast ? 7.0 : std::min(4.5, design.contrast());
        const QString line = QString("%1: %2 on %3, %4:1 (design %5:1, at least %6:1)")
                                 .arg(what, now.text.name(), now.ground.name())
                                 .arg(now.contrast(), 0, 'f', 2).arg(design.contrast(), 0, 'f', 2).arg(wanted, 0, 'f', 2);
        qInfo("%s", qPrintable(line));
        if (now.contrast() < wanted)
            failed << line;
    };
    for (const fr::Row& row : Form1Layout) {
        check(row.name, measure(row), m_design.at(row.name));
        // Chosen text takes the desktop's colors on both sides, as they are, but under high
        // contrast; a text box shows its text chosen only while it has the focus.
        if (highContrast && showsChosen(row.kind) && (row.kind == fr::Kind::ListBox || !inactive))
            check(QString(row.name) + " chosen", measureChosen(row), m_designChosen.at(row.name));
    }
    QVERIFY2(failed.isEmpty(), qPrintable(failed.join("; ")));
}

void ProgramThemesTest::focusIsSeen_data()
{
    QTest::addColumn<QPalette>("palette");
    QTest::addColumn<bool>("highContrast");
    for (const auto& [name, palette, inactive, highContrast] : fr::test::desktopPalettes()) {
        if (!inactive) // only the active window has a focus to show
            QTest::newRow(name) << palette << highContrast;
    }
}

// Each control that takes the focus shows it with an indicator 2 pixels thick all round, at
// least 3:1 against what lies inside it and around the control.
void ProgramThemesTest::focusIsSeen()
{
    QFETCH(QPalette, palette);
    QFETCH(bool, highContrast);
    fr::test::askHighContrast(highContrast);
    const auto noLongerAsked = qScopeGuard([] { fr::test::askHighContrast(false); });
    setPalette(palette);
    QWidget* window = fr::test::windowOf(*m_form);
    QWidget* focusBefore = QApplication::focusWidget();
    const auto focusBack = qScopeGuard([focusBefore] {
        if (focusBefore)
            focusBefore->setFocus();
        QCoreApplication::processEvents();
    });
    QStringList failed;
    int focusable = 0;
    for (const fr::Row& row : Form1Layout) {
        if (row.kind == fr::Kind::Form)
            continue;
        QWidget* w = fr::test::widgetOf(m_form->control(row.name));
        if (w->focusPolicy() == Qt::NoFocus)
            continue;
        ++focusable;
        w->setFocus(Qt::TabFocusReason);
        QCoreApplication::processEvents();
        QVERIFY(w->hasFocus());
        const QImage focused = window->grab().toImage().convertToFormat(QImage::Format_RGB32);
        w->clearFocus();
        QCoreApplication::processEvents();
        const QImage unfocused = window->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const fr::test::FocusRing ring = fr::test::measureFocusRing(focused, unfocused, QRect(w->mapTo(window, QPoint(0, 0)), w->size()));
        const QString line = QString("%1: %2").arg(row.name, ring.describe());
        qInfo("%s", qPrintable(line));
        if (!ring.seen())
            failed << line;
    }
    QVERIFY(focusable > 0);
    QVERIFY2(failed.isEmpty(), qPrintable(failed.join("; ")));
}

void ProgramThemesTest::lightComesBackPixelForPixel()
{
    setPalette(fr::test::desktopPalettes()[1].palette);
    setPalette(fr::test::desktopPalettes().front().palette);
    QCOMPARE(fr::test::windowOf(*m_form)->grab().toImage(), m_light);
}

FR_TEST_MAIN(ProgramThemesTest)
#include "program_themes_test.moc"
