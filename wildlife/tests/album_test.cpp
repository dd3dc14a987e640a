// The album as a user drives it: the list at start, the themes by mouse and keyboard, the
// pictures each choice reads, and the frames when a picture cannot be read.

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QTemporaryDir>
#include <memory>

#include <frtest.h>
#include <jpegfiles.h>

#include "form1.h"

using namespace fr;

namespace {

// The rows of the list, as the theme table names them.
const QStringList kRows = [] {
    QStringList rows;
    for (const Theme& theme : Themes)
        rows << QString::fromUtf8(theme.name);
    return rows;
}();

// A color of its own for every picture of the fixture, so a frame tells which file it shows.
QColor colorOf(int theme, int number) { return QColor::fromHsv((theme * 3 + number - 1) * 30, 255, 230); }

void writeJpeg(const QString& path, QColor color, QSize size = QSize(64, 48))
{
    // A relative path resolves against the current folder, which init sets first. An existing file
    // is overwritten, and tests use this to swap pictures under a running form.
    QDir().mkpath(QFileInfo(path).path());
    QImage image(size, QImage::Format_RGB32);
    image.fill(color);
    // A failed save is recorded, but QVERIFY returns from this helper alone and the calling test
    // goes on.
    QVERIFY(image.save(path, "JPEG", 95));
}

QString picturePath(int theme, int number)
{
    // Tests write with forward slashes what the theme table spells with backslashes. Theme 0,
    // number 2 gives "фото/тигры/2.jpg", relative to the current folder.
    return QStringLiteral("фото/%1/%2.jpg").arg(QString::fromUtf8(themeFolder(std::size_t(theme)))).arg(number);
}

bool near(QColor a, QColor b)
{
    // JPEG shifts colors slightly, so channels may differ by up to 23. Neighboring fixture colors
    // lie far outside that: hues 0 and 30 give (230, 0, 0) and (230, 115, 0), which are 115 apart
    // in green.
    return qAbs(a.red() - b.red()) < 24 && qAbs(a.green() - b.green()) < 24 && qAbs(a.blue() - b.blue()) < 24;
}

QColor shownColor(const Image& image)
{
    // Renders the widget as the user would see it and samples the middle pixel, away from the
    // frame's border. This tests what is painted, not just which picture the control holds.
    const QImage shot = test::widgetOf(image)->grab().toImage();
    return shot.pixelColor(shot.width() / 2, shot.height() / 2);
}

// Counts occurrences of the text, so two warnings on one line count as two.
int warningLines(const std::string& text) { return int(QString::fromStdString(text).count("warning:")); }

} // namespace

// Drives a real Form1 through its Qt widgets. Qt Test calls init and cleanup around every test
// function and again for each data row, so no run sees files or choices left by another. A slot
// ending in _data supplies the rows for the slot of the same name without the ending.
class AlbumTest : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        // The twelve pictures, and twins of the folders in the other letter case holding black
        // pictures: a path not used letter for letter shows black.
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        // The theme table holds relative paths, so the current folder must be the fixture before a
        // row is chosen.
        QDir::setCurrent(m_dir->path());
        for (int theme = 0; theme < 4; ++theme)
            for (int number = 1; number <= 3; ++number)
                writeJpeg(picturePath(theme, number), colorOf(theme, number));
        for (std::size_t theme = 0; theme < Themes.size(); ++theme) {
            QString twin = QString::fromUtf8(themeFolder(theme)); // its first letter in the other case
            // "тигры" gets the twin "Тигры", and "Обезьяны" gets "обезьяны". The fixture needs a
            // file system that tells letter case apart; elsewhere the black twins would overwrite
            // the colored pictures.
            twin[0] = twin[0].isUpper() ? twin[0].toLower() : twin[0].toUpper();
            for (int number = 1; number <= 3; ++number)
                writeJpeg(QStringLiteral("фото/%1/%2.jpg").arg(twin).arg(number), Qt::black);
        }

        test::resetRuntime();
        m_form = std::make_unique<Form1>();
        m_form->show();
        // Clicks and grabs need a window that is really on screen, so wait for it before a test
        // starts.
        QVERIFY(QTest::qWaitForWindowExposed(test::windowOf(*m_form)));
        m_list = static_cast<QListWidget*>(test::widgetOf(m_form->listBox("List1")));
    }

    void cleanup()
    {
        // The form goes before the current folder changes. After closedWhileDecodesRun the pointer
        // is already empty and reset does nothing. Stepping out of the fixture lets the next init
        // delete the old folder when it replaces m_dir, as some systems refuse to remove a current
        // folder.
        m_form.reset();
        QDir::setCurrent(QDir::tempPath());
    }

    void startsWithFourRowsNoneChosen()
    {
        ListBox& list = m_form->listBox("List1");
        QCOMPARE(list.listCount(), 4);
        for (int row = 0; row < 4; ++row)
            QCOMPARE(QString::fromStdString(list.list(row)), kRows[row]);
        QCOMPARE(list.listIndex(), -1);
        QCOMPARE(m_form->label("Label3").caption(), std::string());
        // The layout creates the frames hidden; showTheme makes them visible at the first choice.
        for (const char* name : {"Image1", "Image2", "Image3"}) {
            QVERIFY(!m_form->image(name).visible());
            QVERIFY(m_form->image(name).picture().isNone());
        }
        // In the layout's tab column the labels hold 0 to 2, the list 3 and the button 4. The list
        // gets the focus, so arrow keys work without a click.
        QCOMPARE(test::windowOf(*m_form)->focusWidget(), test::widgetOf(list));
        // A screen reader names the list by the caption above it.
        QCOMPARE(test::accessibleNameOf(list), QString("Выберите тему"));
    }

    void themeShowsItsThreePicturesInOrder_data()
    {
        QTest::addColumn<int>("row");
        for (int row = 0; row < 4; ++row)
            QTest::newRow(qPrintable(kRows[row])) << row;
    }
    void themeShowsItsThreePicturesInOrder()
    {
        QFETCH(int, row);
        // Capture starts before the click, so a warning from either the file lookup or the decode
        // would be caught by the check at the end.
        test::StderrCapture err;
        const char* frames[] = {"Image1", "Image2", "Image3"};
        clickRow(row);
        QCOMPARE(QString::fromStdString(m_form->label("Label3").caption()), kRows[row]);
        for (int i = 0; i < 3; ++i) {
            const Image& image = m_form->image(frames[i]);
            QVERIFY(image.visible());
            // The picture reports an absolute path with forward slashes, though the form passed a
            // relative one with backslashes. Frame index i shows file i + 1, hence the offset.
            QCOMPARE(QString::fromStdString(image.picture().path()), QDir(m_dir->path()).filePath(picturePath(row, i + 1)));
            QVERIFY2(near(shownColor(image), colorOf(row, i + 1)), frames[i]);
        }
        QCOMPARE(err.text(), std::string());
    }

    void missingPicturesWarnInOrderAndTheRestShow()
    {
        // The black twins in "собаки" stay in place. A lookup that ignored letter case would find
        // them and show black instead of warning.
        QFile::remove(picturePath(3, 2));
        QFile::remove(picturePath(3, 3));
        test::StderrCapture err;
        clickRow(3);
        // The files are looked for in the handler, in order; the picture that is there shows.
        const QStringList lines = QString::fromStdString(err.text()).split('\n', Qt::SkipEmptyParts);
        // Empty parts were dropped because the text after the final newline would otherwise count
        // as a third line.
        QCOMPARE(lines.size(), 2);
        QVERIFY2(lines[0].contains("2.jpg") && lines[1].contains("3.jpg"), qPrintable(lines.join('\n')));
        QVERIFY(near(shownColor(m_form->image("Image1")), colorOf(3, 1)));
        QVERIFY(m_form->image("Image2").picture().isNone());
        QVERIFY(m_form->image("Image3").picture().isNone());
    }

    // Pictures decode beside the window; whatever the timing, each frame ends with the last
    // choice's picture and never an earlier one's.
    void rapidChoicesEndWithTheLastChoice_data()
    {
        QTest::addColumn<QList<int>>("keys"); // Qt::Key_Down or Qt::Key_Up, pressed without a pause
        QTest::addColumn<QList<int>>("clicks"); // rows clicked after that, without a pause
        QTest::addColumn<int>("last");
        // With no row chosen the first Down picks row 0, so four presses pass through 0, 1 and 2
        // and end on 3. In the next case three presses reach row 2 and Up returns to 1.
        QTest::newRow("Down held through the themes") << QList<int>{Qt::Key_Down, Qt::Key_Down, Qt::Key_Down, Qt::Key_Down} << QList<int>{} << 3;
        QTest::newRow("down and back up") << QList<int>{Qt::Key_Down, Qt::Key_Down, Qt::Key_Down, Qt::Key_Up} << QList<int>{} << 1;
        QTest::newRow("the same theme twice") << QList<int>{} << QList<int>{2, 2} << 2;
        // The first and last choices use the same files with another theme between them, so a late
        // result from the first choice looks just like the right one; row 0 must not remain in a
        // frame.
        QTest::newRow("away and back") << QList<int>{} << QList<int>{1, 0, 1} << 1;
    }
    void rapidChoicesEndWithTheLastChoice()
    {
        QFETCH(QList<int>, keys);
        QFETCH(QList<int>, clicks);
        QFETCH(int, last);
        // Large pictures for two themes, so that their decodes are still running when the next
        // choice comes.
        for (int theme : {1, 2})
            for (int number = 1; number <= 3; ++number)
                writeJpeg(picturePath(theme, number), colorOf(theme, number), QSize(2400, 1800));
        test::StderrCapture err;
        // Unlike clickRow, these loops don't wait between choices. Waiting here would let the
        // decodes finish one by one and nothing would overlap.
        for (int key : keys)
            QTest::keyClick(m_list, Qt::Key(key));
        for (int row : clicks)
            QTest::mouseClick(m_list->viewport(), Qt::LeftButton, Qt::NoModifier, m_list->visualItemRect(m_list->item(row)).center());
        QVERIFY(test::waitForPictures());
        QCOMPARE(m_form->listBox("List1").listIndex(), last);
        for (int i = 1; i <= 3; ++i)
            QVERIFY2(near(shownColor(m_form->image(QStringLiteral("Image%1").arg(i).toStdString())), colorOf(last, i)),
                     qPrintable(QStringLiteral("Image%1").arg(i)));
        // Decodes overtaken by a later choice are not failures and must leave no warning.
        QCOMPARE(err.text(), std::string());
    }

    // A picture whose data turns out damaged only when decoded fails on its own: a later choice
    // that comes first wins, and where it comes last its frame is left empty with one warning.
    void damagedPictureAndALaterChoice_data()
    {
        QTest::addColumn<bool>("damagedLast");
        QTest::newRow("a good choice after the damaged one") << false;
        QTest::newRow("the damaged one after a good choice") << true;
    }
    void damagedPictureAndALaterChoice()
    {
        QFETCH(bool, damagedLast);
        QByteArray jpeg;
        {
            // The inner scope destroys the buffer before its bytes are cut and written below.
            QBuffer buffer(&jpeg);
            buffer.open(QIODevice::WriteOnly);
            QImage image(2400, 1800, QImage::Format_RGB32);
            image.fill(Qt::gray);
            image.save(&buffer, "JPEG");
        }
        QFile damaged(picturePath(1, 2));
        QVERIFY(damaged.open(QIODevice::WriteOnly));
        damaged.write(jpeg.left(jpeg.size() * 2 / 3)); // the header whole, the data cut
        // Closing flushes the file; otherwise the form could read less than the intended two
        // thirds.
        damaged.close();
        test::StderrCapture err;
        // Theme 1 holds the damaged file. With damagedLast the clicks go 0, then 1; without it
        // they go 1, then 0. The checks below follow second, the choice that has to win.
        const int good = 0, first = damagedLast ? good : 1, second = damagedLast ? 1 : good;
        for (int row : {first, second})
            QTest::mouseClick(m_list->viewport(), Qt::LeftButton, Qt::NoModifier, m_list->visualItemRect(m_list->item(row)).center());
        QVERIFY(test::waitForPictures());
        QCOMPARE(QString::fromStdString(m_form->label("Label3").caption()), kRows[second]);
        QVERIFY(near(shownColor(m_form->image("Image1")), colorOf(second, 1)));
        QVERIFY(near(shownColor(m_form->image("Image3")), colorOf(second, 3)));
        // The same damaged file is reported or not depending on order: as the last choice it
        // empties Image2 and warns once, while an overtaken one leaves neither a warning nor an
        // empty frame.
        if (damagedLast) {
            QVERIFY(m_form->image("Image2").picture().isNone());
            QCOMPARE(warningLines(err.text()), 1);
            QVERIFY2(QString::fromStdString(err.text()).contains("damaged"), err.text().c_str());
        } else {
            QVERIFY(near(shownColor(m_form->image("Image2")), colorOf(good, 2)));
            QCOMPARE(err.text(), std::string());
        }
    }

    // Closing the window while its pictures decode ends cleanly: nothing shows into a window
    // that is gone, and the sanitizer build finds no leak.
    void closedWhileDecodesRun()
    {
        // These pictures are much larger than the usual 64 by 48, to keep their decodes busy until
        // the window is gone.
        for (int number = 1; number <= 3; ++number)
            writeJpeg(picturePath(2, number), colorOf(2, number), QSize(4000, 3000));
        clickRow(0);
        QTest::mouseClick(m_list->viewport(), Qt::LeftButton, Qt::NoModifier, m_list->visualItemRect(m_list->item(2)).center());
        // Guards the test itself: had the decodes already finished, closing the window would prove
        // nothing.
        QVERIFY(test::decodesPending());
        // The form is destroyed first and the decodes are stopped afterwards, so for a while they
        // run without frames to show in. m_list belongs to the destroyed form and must not be used
        // from here on.
        m_form.reset();
        test::stopPictures();
        QVERIFY(!test::decodesPending());
        QVERIFY(test::waitForPictures(1000));
    }

    void sameRowAgainReadsTheFilesAgain()
    {
        clickRow(0);
        QVERIFY(near(shownColor(m_form->image("Image1")), colorOf(0, 1)));
        // Files 1 and 3 change while 2 stays. The second click on the chosen row must still run
        // the handler, although the list index does not move.
        writeJpeg(picturePath(0, 1), Qt::white);
        writeJpeg(picturePath(0, 3), Qt::black);
        clickRow(0);
        QCOMPARE(m_form->listBox("List1").listIndex(), 0);
        QVERIFY(near(shownColor(m_form->image("Image1")), Qt::white));
        QVERIFY(near(shownColor(m_form->image("Image2")), colorOf(0, 2)));
        QVERIFY(near(shownColor(m_form->image("Image3")), Qt::black));
    }

    void noRowChosenEmptiesTheCaptionAndLoadsNothing()
    {
        clickRow(2);
        // Were a file read now, its absence would warn.
        QDir(QStringLiteral("фото")).removeRecursively();
        test::StderrCapture err;
        // The handler runs for this change too: the list's text is empty, so the caption clears,
        // and the range check in showTheme skips the loading.
        m_form->listBox("List1").setListIndex(-1); // the user cannot do this; a program can
        QCOMPARE(m_form->listBox("List1").listIndex(), -1);
        QCOMPARE(m_form->label("Label3").caption(), std::string());
        for (int i = 1; i <= 3; ++i) {
            const Image& image = m_form->image(QStringLiteral("Image%1").arg(i).toStdString());
            QVERIFY(image.visible());
            // picturePath only builds text, so it still works with the folder deleted. The frames
            // keep the pictures of row 2.
            QCOMPARE(QString::fromStdString(image.picture().path()), QDir(m_dir->path()).filePath(picturePath(2, i)));
        }
        QCOMPARE(err.text(), std::string());
    }

    void theUserCannotUnchooseTheRow_data()
    {
        QTest::addColumn<QString>("gesture");
        QTest::newRow("click below the rows") << "below";
        QTest::newRow("Ctrl+click on the chosen row") << "ctrl-click";
        QTest::newRow("Ctrl+Space") << "ctrl-space";
        QTest::newRow("drag from the row to below the rows") << "drag";
    }
    void theUserCannotUnchooseTheRow()
    {
        QFETCH(QString, gesture);
        clickRow(2);
        const QPoint row = m_list->visualItemRect(m_list->item(2)).center();
        // A point 20 pixels under the last row, in viewport coordinates. The next line makes sure
        // it is inside the viewport and over no row; otherwise the gestures would test something
        // else.
        const QPoint below(row.x(), m_list->visualItemRect(m_list->item(3)).bottom() + 20);
        QVERIFY(m_list->viewport()->rect().contains(below) && !m_list->indexAt(below).isValid());
        if (gesture == "below") {
            QTest::mouseClick(m_list->viewport(), Qt::LeftButton, Qt::NoModifier, below);
        } else if (gesture == "ctrl-click") {
            QTest::mouseClick(m_list->viewport(), Qt::LeftButton, Qt::ControlModifier, row);
        } else if (gesture == "ctrl-space") {
            QTest::keyClick(m_list, Qt::Key_Space, Qt::ControlModifier);
        } else {
            QTest::mousePress(m_list->viewport(), Qt::LeftButton, Qt::NoModifier, row);
            // A drag is a move with the left button held. The move itself has no button that
            // caused it, so NoButton comes first and LeftButton goes in as the held state.
            // sendEvent delivers it before the release follows.
            QMouseEvent move(QEvent::MouseMove, below, m_list->viewport()->mapToGlobal(below), Qt::NoButton,
                             Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(m_list->viewport(), &move);
            QTest::mouseRelease(m_list->viewport(), Qt::LeftButton, Qt::NoModifier, below);
        }
        QCOMPARE(m_form->listBox("List1").listIndex(), 2);
        QCOMPARE(QString::fromStdString(m_form->label("Label3").caption()), kRows[2]);
        QVERIFY(near(shownColor(m_form->image("Image1")), colorOf(2, 1)));
        clickRow(1); // and another row can still be chosen
        QCOMPARE(m_form->listBox("List1").listIndex(), 1);
    }

    void arrowKeysShowEachThemeInTurn()
    {
        // The fifth Down finds the last row already chosen and stays on 3 instead of wrapping to
        // 0; Up then goes to 2.
        const std::vector<std::pair<Qt::Key, int>> steps = {
            {Qt::Key_Down, 0}, {Qt::Key_Down, 1}, {Qt::Key_Down, 2}, {Qt::Key_Down, 3}, {Qt::Key_Down, 3}, {Qt::Key_Up, 2}};
        for (const auto& [key, row] : steps) {
            QTest::keyClick(m_list, key);
            // Settling after every key checks each theme on its own, where
            // rapidChoicesEndWithTheLastChoice checks only the final one.
            QVERIFY(test::waitForPictures());
            QCOMPARE(m_form->listBox("List1").listIndex(), row);
            QCOMPARE(QString::fromStdString(m_form->label("Label3").caption()), kRows[row]);
            QVERIFY(near(shownColor(m_form->image("Image1")), colorOf(row, 1)));
            QVERIFY(near(shownColor(m_form->image("Image3")), colorOf(row, 3)));
        }
    }

    void unreadableMiddlePictureLeavesTheOthers_data()
    {
        QTest::addColumn<QByteArray>("middle"); // null: the file is missing
        QTest::newRow("missing") << QByteArray();
        QByteArray jpeg;
        {
            QBuffer buffer(&jpeg);
            buffer.open(QIODevice::WriteOnly);
            QImage(640, 480, QImage::Format_RGB32).save(&buffer, "JPEG");
        }
        // The data is that of a 640 by 480 picture. At four bytes a pixel, 65000 by 65000 would
        // take about 17 GB, so the claim must end in a warning and an empty frame.
        QTest::newRow("hostile header") << test::withClaimedSize(jpeg, 65000, 65000);
        QTest::newRow("truncated") << jpeg.left(jpeg.size() / 2);
    }
    void unreadableMiddlePictureLeavesTheOthers()
    {
        QFETCH(QByteArray, middle);
        clickRow(0); // the middle frame shows a picture before
        QFile::remove(picturePath(1, 2));
        // A null array leaves the file removed. Otherwise the damaged bytes take its place, and f
        // closes at the end of this block, before the click reads them.
        if (!middle.isNull()) {
            QFile f(picturePath(1, 2));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(middle);
        }
        test::StderrCapture err;
        clickRow(1);
        const QStringList lines = QString::fromStdString(err.text()).split('\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 1);
        // The warning must spell the folder as the theme table does: contains is case-sensitive,
        // and the twin is "Попугаи".
        QVERIFY2(lines[0].contains("2.jpg") && lines[0].contains("попугаи"), qPrintable(lines[0]));
        QCOMPARE(QString::fromStdString(m_form->label("Label3").caption()), kRows[1]);
        QVERIFY(m_form->image("Image2").picture().isNone());
        QVERIFY(near(shownColor(m_form->image("Image1")), colorOf(1, 1)));
        QVERIFY(near(shownColor(m_form->image("Image3")), colorOf(1, 3)));
        // The frame must not keep the picture of row 0, which it showed before this choice.
        QVERIFY(!near(shownColor(m_form->image("Image2")), colorOf(0, 2)));
        // A picture that fails to load is a warning, not an error in the handler, which is why
        // showTheme goes on to fill Image3.
        QCOMPARE(test::lastHandlerError(), std::string());
    }

    void exitEnds()
    {
        QTest::mouseClick(test::widgetOf(m_form->button("Command1")), Qt::LeftButton);
        // Under test the click returns here, so ending can be checked as a request.
        QVERIFY(test::endRequested());
    }

private:
    // Clicks the middle of a row as a user would, then waits until its pictures are settled, so
    // callers can check frames at once. The row must exist, since item returns null for others.
    // Mouse events go to the viewport, whose coordinates visualItemRect uses.
    void clickRow(int row)
    {
        const QPoint at = m_list->visualItemRect(m_list->item(row)).center();
        QTest::mouseClick(m_list->viewport(), Qt::LeftButton, Qt::NoModifier, at);
        QVERIFY(test::waitForPictures());
    }

    // Declared before m_form, so on destruction the form goes first and the folder with its files
    // last.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<Form1> m_form;
    // Borrowed from the form, not owned. init sets it anew for each run; it is valid only while
    // m_form lives.
    QListWidget* m_list = nullptr;
};

// The moc include after this is needed because a class with Q_OBJECT is defined in a .cpp file.
FR_TEST_MAIN(AlbumTest)
#include "album_test.moc"
