/*
 * Plays the card game through its window, clicking buttons and comparing what the controls then
 * show. Chance is taken out by scripting: a list of wanted cards becomes a list of Rnd results,
 * which has to be set before the click that draws them. Every test gets a new form from init(),
 * while the folder of pictures is written once and shared. One test empties the script on purpose,
 * to measure how evenly the generator itself deals.
 */
#include <QDir>
#include <array>
#include <cmath>
#include <QImage>
#include <QTemporaryDir>
#include <QtTest>

#include <formruntime/random.h>

#include "cardfixture.h"
#include "form1.h"
#include "form1_layout.h"
#include "frtest.h"

namespace {

const char* const kWin = "Ты выиграл!";
const char* const kLose = "Ты проиграл!";
const char* const kMine = "Я выиграл!!!";

// Keeps the order of the list, since the draws take the values in turn. Card 10 becomes 8.5 / 12,
// about 0.708, and the draw turns it back: Int(8.5) + 2 = 10.
std::vector<float> cards(const QList<int>& values)
{
    std::vector<float> r;
    for (int v : values)
        r.push_back(rndForCard(v));
    return r;
}


} // namespace

// Each test plays on a fresh table, in a working folder of small card pictures.
class HitstandTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void startState();
    void playerDraws_data();
    void playerDraws();
    void drawAfterTheGameEnded();
    void newGame();
    void verdictRules_data();
    void verdictRules();
    void secondTurnAddsOneCard();
    void fifthCardCountsWithoutAPlace();
    void missingPictureDoesNotStopTheGame();
    void screenReaderHearsTheTotals();
    void screenReaderHearsEachResult();
    void exitEnds();
    void cardValuesAreEven();

private:
    void play(const QList<int>& player, const QList<int>& dealer);
    float lineHeight() const;

    // Shared by all tests of the class, so a test that changes a picture has to put it back.
    fr::test::ScratchFolder m_dir;
    std::unique_ptr<Form1> m_form;
};

// QtTest runs this once, before the first test, and runs no test function if it fails.
void HitstandTest::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY(writeCardPictures(m_dir.path()));
}

// Called before each test function and before each data row, so no totals pass from one row to the
// next.
void HitstandTest::init()
{
    fr::test::resetRuntime();
    m_form = std::make_unique<Form1>();
    m_form->show();
}

void HitstandTest::cleanup()
{
    QCOMPARE(fr::test::lastHandlerError(), std::string()); // no handler failed, none drew too often
    m_form.reset();
    // Values a test left untaken must not reach the next one.
    fr::test::scriptRnd({});
}

// The player's draws come first, one click a card. The second script replaces the first, so a
// value the player did not take is gone before the computer's turn.
void HitstandTest::play(const QList<int>& player, const QList<int>& dealer)
{
    fr::test::scriptRnd(cards(player));
    for (int i = 0; i < player.size(); ++i)
        m_form->button("Command1").click();
    fr::test::scriptRnd(cards(dealer));
    // One click plays the computer's whole turn, so the list must hold just the cards that turn
    // takes. An empty list means no turn at all, not a turn without cards.
    if (!dealer.isEmpty())
        m_form->button("Command2").click();
}

// Measured on a separate form with the same layout: after one printed line the current position is
// one line down. The form under test keeps its own position.
float HitstandTest::lineHeight() const
{
    fr::Form scratch(Form1Layout);
    scratch.Print(1.0f);
    return scratch.currentY();
}

void HitstandTest::startState()
{
    Form1& f = *m_form;
    QCOMPARE(f.textBox("Text1").text(), std::string("0"));
    QCOMPARE(f.textBox("Text2").text(), std::string("0"));
    QCOMPARE(f.label("Label2").caption(), std::string());
    QCOMPARE(f.label("Label3").caption(), std::string(" "));
    QVERIFY(f.label("Label3").visible() && !f.label("Label4").visible() && !f.label("Label5").visible());
    QVERIFY(f.image("Image1").visible() && f.image("Image1").picture().isNone());
    for (int i = 0; i < 4; ++i)
        QVERIFY(f.imageArray("Image2")(i).visible() && f.imageArray("Image2")(i).picture().isNone());
    // QApplication::focusWidget() is null until a window of the application is active, so the
    // focus can't be checked earlier.
    QVERIFY(QTest::qWaitForWindowActive(fr::test::windowOf(f)));
    QCOMPARE(QApplication::focusWidget(), fr::test::widgetOf(f.textBox("Text1")));
}

// The total is the sum of the draws, the card is the last one drawn, and an empty verdict means
// that Label2 stays blank. For example 10, 5, 8 gives total 23 and card 8.
void HitstandTest::playerDraws_data()
{
    QTest::addColumn<QList<int>>("draws");
    QTest::addColumn<QString>("total");
    QTest::addColumn<QString>("card");
    QTest::addColumn<QString>("verdict");
    QTest::newRow("first card is the total") << QList<int>{9} << "9" << "9" << "";
    QTest::newRow("20 says nothing") << QList<int>{13, 7} << "20" << "7" << "";
    QTest::newRow("exactly 21 wins") << QList<int>{10, 11} << "21" << "11" << kWin;
    QTest::newRow("above 21 loses") << QList<int>{10, 5, 8} << "23" << "8" << kLose;
    QTest::newRow("lowest and highest cards") << QList<int>{2, 13} << "15" << "13" << "";
}

void HitstandTest::playerDraws()
{
    QFETCH(QList<int>, draws);
    QFETCH(QString, total);
    QFETCH(QString, card);
    QFETCH(QString, verdict);
    play(draws, {});
    QCOMPARE(QString::fromStdString(m_form->textBox("Text2").text()), total);
    QCOMPARE(QString::fromStdString(m_form->textBox("Text1").text()), card);
    QCOMPARE(QString::fromStdString(m_form->label("Label2").caption()), verdict);
    QCOMPARE(pictureOf(m_form->image("Image1")), "1_" + card.toStdString() + ".bmp");
}

// A click after the end still shows a picture and writes the verdict again, but leaves the total
// and the card alone. The total of 23 is still above 21, so the losing text replaces the
// computer's.
void HitstandTest::drawAfterTheGameEnded()
{
    // The player passes 21, the computer then takes 21 and writes its own verdict.
    play({10, 5, 8}, {10, 11});
    QCOMPARE(m_form->label("Label2").caption(), std::string(kMine));
    fr::test::scriptRnd({0.0f}); // a card drawn now would take this value
    m_form->button("Command1").click();
    QCOMPARE(pictureOf(m_form->image("Image1")), std::string("1_15.bmp"));
    QCOMPARE(m_form->textBox("Text2").text(), std::string("23"));
    QCOMPARE(m_form->textBox("Text1").text(), std::string("8"));
    QCOMPARE(m_form->label("Label2").caption(), std::string(kLose));
    QCOMPARE(fr::Rnd(), 0.0f); // the draw took nothing from the generator
}

void HitstandTest::newGame()
{
    play({10, 11}, {10, 7});
    // Taken before the click on Command4, as the drawing that must outlive it.
    const QImage printed = fr::test::imageOf(*m_form);
    m_form->button("Command4").click();
    Form1& f = *m_form;
    QVERIFY(!f.image("Image1").visible());
    QCOMPARE(f.label("Label2").caption(), std::string());
    QVERIFY(!f.label("Label3").visible() && !f.label("Label4").visible() && !f.label("Label5").visible());
    for (int i = 0; i < 4; ++i)
        QVERIFY(!f.imageArray("Image2")(i).visible());
    QCOMPARE(f.textBox("Text1").text(), std::string("0"));
    QCOMPARE(f.textBox("Text2").text(), std::string("0"));
    // Only hidden: the printed column, Label3's number and the pictures stay.
    QCOMPARE(fr::test::imageOf(f), printed);
    QCOMPARE(f.label("Label3").caption(), std::string("17"));
    QCOMPARE(pictureOf(f.imageArray("Image2")(1)), std::string("1_7.bmp"));
    QCOMPARE(pictureOf(f.image("Image1")), std::string("1_11.bmp"));
    // The game has begun again: a draw deals a card from 0.
    play({4}, {});
    QVERIFY(f.image("Image1").visible());
    QCOMPARE(f.textBox("Text2").text(), std::string("4"));
    QCOMPARE(f.label("Label2").caption(), std::string());
}

// Each computer's list has to end where its turn does: every running total but the last is below
// 16. So 10, 5, 13 runs 10, 15, 28. No list is longer than four cards, because verdictRules()
// looks up a place in Image2 for each.
void HitstandTest::verdictRules_data()
{
    QTest::addColumn<QList<int>>("player");
    QTest::addColumn<QList<int>>("dealer");
    QTest::addColumn<QString>("verdict");
    QTest::newRow("computer above 21, player unset") << QList<int>{} << QList<int>{10, 5, 13} << kWin;
    QTest::newRow("computer above 21, player above too") << QList<int>{10, 5, 8} << QList<int>{13, 2, 13} << kWin;
    QTest::newRow("computer 21 beats player 21") << QList<int>{10, 11} << QList<int>{9, 12} << kMine;
    QTest::newRow("computer 21 beats player above 21") << QList<int>{13, 13} << QList<int>{10, 11} << kMine;
    QTest::newRow("player above computer's 17") << QList<int>{10, 8} << QList<int>{10, 7} << kWin;
    QTest::newRow("equal totals go to the computer") << QList<int>{10, 7} << QList<int>{12, 5} << kMine;
    QTest::newRow("player below") << QList<int>{10} << QList<int>{10, 7} << kMine;
    QTest::newRow("no player's draw counts as 0") << QList<int>{} << QList<int>{13, 3} << kMine;
    // The totals are simply compared once the computer stands at 16 to 20: the player's 23 is more
    // than 18, so having passed 21 does not count against the player here.
    QTest::newRow("passed 21 beats 16 to 20") << QList<int>{10, 5, 8} << QList<int>{10, 8} << kWin;
    QTest::newRow("stops at exactly 16") << QList<int>{13, 2} << QList<int>{13, 3} << kMine;
    QTest::newRow("draws on at 15") << QList<int>{} << QList<int>{13, 2, 2} << kMine;
}

void HitstandTest::verdictRules()
{
    QFETCH(QList<int>, player);
    QFETCH(QList<int>, dealer);
    QFETCH(QString, verdict);
    play(player, dealer);
    Form1& f = *m_form;
    QCOMPARE(QString::fromStdString(f.label("Label2").caption()), verdict);
    int total = 0;
    // Card i of the turn must lie in place i, and Label3 must show the sum of them all.
    for (int i = 0; i < dealer.size(); ++i) {
        total += dealer[i];
        QCOMPARE(pictureOf(f.imageArray("Image2")(i)), "1_" + std::to_string(dealer[i]) + ".bmp");
    }
    QCOMPARE(f.label("Label3").caption(), std::to_string(total));
    QVERIFY(f.label("Label3").visible() && f.label("Label4").visible() && f.label("Label5").visible());
    for (int i = 0; i < 4; ++i)
        QVERIFY(f.imageArray("Image2")(i).visible());
    QCOMPARE(f.currentY(), dealer.size() * lineHeight()); // one printed line a card
}

// The computer's total carries over between turns, while the places are filled from 0 again. The
// second turn starts at 17, so its first card already brings it to 16 or more and ends it: 17 + 2
// = 19.
void HitstandTest::secondTurnAddsOneCard()
{
    play({}, {10, 7});
    play({}, {2});
    Form1& f = *m_form;
    QCOMPARE(f.label("Label3").caption(), std::string("19"));
    QCOMPARE(pictureOf(f.imageArray("Image2")(0)), std::string("1_2.bmp"));
    QCOMPARE(pictureOf(f.imageArray("Image2")(1)), std::string("1_7.bmp")); // the earlier turn's card stays
    QCOMPARE(f.currentY(), lineHeight()); // the column was erased and holds one number
    QCOMPARE(f.label("Label2").caption(), std::string(kMine));
}

// The first four cards make 14, so the turn needs a fifth, and 6 brings it to 20. Image2 has four
// places; the fifth card shows only in the total and in the printed column.
void HitstandTest::fifthCardCountsWithoutAPlace()
{
    play({}, {2, 3, 4, 5, 6});
    Form1& f = *m_form;
    QCOMPARE(f.label("Label3").caption(), std::string("20"));
    QCOMPARE(f.label("Label2").caption(), std::string(kMine));
    QCOMPARE(f.currentY(), 5 * lineHeight());
    for (int i = 0; i < 4; ++i)
        QCOMPARE(pictureOf(f.imageArray("Image2")(i)), "1_" + std::to_string(i + 2) + ".bmp");
    // Even the longest turn, 2 2 2 2 2 2 2 2, ends with a verdict at its eighth card.
    play({}, {});
    // Without a new game the next turn would go on from 20 and end at its first card, with 22.
    m_form->button("Command4").click();
    play({}, {2, 2, 2, 2, 2, 2, 2, 2});
    QCOMPARE(f.label("Label3").caption(), std::string("16"));
    QCOMPARE(f.label("Label2").caption(), std::string(kMine));
}

// The hidden picture is asked for twice, by the player's second card and by the computer's first.
// Totals and verdict must come out as if it were there: 21 against 17.
void HitstandTest::missingPictureDoesNotStopTheGame()
{
    QVERIFY(QFile::rename(m_dir.filePath("карты/1_11.bmp"), m_dir.filePath("карты/hidden.bmp")));
    fr::test::StderrCapture err;
    play({10, 11}, {11, 6});
    // Put back before the checks, because a failing QCOMPARE leaves the function at once and the
    // later tests would lack the picture.
    QVERIFY(QFile::rename(m_dir.filePath("карты/hidden.bmp"), m_dir.filePath("карты/1_11.bmp")));
    Form1& f = *m_form;
    QCOMPARE(f.textBox("Text2").text(), std::string("21"));
    QCOMPARE(f.textBox("Text1").text(), std::string("11"));
    // The first draw had put 1_10.bmp here; a failed load empties the image instead of keeping the
    // old card.
    QVERIFY(f.image("Image1").picture().isNone());
    QCOMPARE(f.label("Label3").caption(), std::string("17"));
    QVERIFY(f.imageArray("Image2")(0).picture().isNone());
    QCOMPARE(pictureOf(f.imageArray("Image2")(1)), std::string("1_6.bmp"));
    QCOMPARE(f.label("Label2").caption(), std::string(kWin));
    const std::string warnings = err.text();
    QCOMPARE(std::count(warnings.begin(), warnings.end(), '\n'), 2); // one line for each failed load
    QVERIFY(warnings.find("карты\\1_11.bmp") != std::string::npos);
}

void HitstandTest::screenReaderHearsTheTotals()
{
    Form1& f = *m_form;
    QCOMPARE(fr::test::accessibleNameOf(f.textBox("Text2")), QString("Всего очков:"));
    QCOMPARE(fr::test::accessibleNameOf(f.textBox("Text1")), QString()); // a picture stands above it, no caption
    fr::test::ScreenReaderLog told;
    play({}, {10, 13});
    QCOMPARE(fr::test::accessibleNameOf(f.label("Label3")), QString("23"));
    QWidget* label3 = fr::test::widgetOf(f.label("Label3"));
    // Only the last change counts, so names told for totals on the way to 23 do not matter.
    QString last;
    for (const auto& [object, name] : told.nameChanges())
        if (object == label3)
            last = name;
    QCOMPARE(last, QString("23"));
}

// What each click's handler wrote, told once it is done, with the focus on the button clicked:
// two whole games, the second with the verdict given again.
void HitstandTest::screenReaderHearsEachResult()
{
    Form1& f = *m_form;
    // Setting the focus takes effect only in an active window.
    QVERIFY(QTest::qWaitForWindowActive(fr::test::windowOf(f)));
    fr::test::widgetOf(f.button("Command1"))->setFocus();
    fr::test::ScreenReaderLog told;
    play({9, 9, 2}, {});
    fr::test::widgetOf(f.button("Command2"))->setFocus();
    play({}, {10, 6});
    fr::test::widgetOf(f.button("Command4"))->setFocus();
    f.button("Command4").click();
    fr::test::widgetOf(f.button("Command1"))->setFocus();
    play({10, 11}, {});
    play({5}, {}); // the round is over: the card back, and the verdict written again
    fr::test::widgetOf(f.button("Command2"))->setFocus();
    play({}, {9, 13}); // the computer passes 21: the same verdict again
    const QStringList expected = {
        "9. Всего очков: 9",
        "9. Всего очков: 18", // the same card again is a card drawn
        "2. Всего очков: 20",
        "10. 16. Ты выиграл! У меня 16 очков", // the total with the captions beside it
        "0. Всего очков: 0",
        "10. Всего очков: 10",
        "11. Всего очков: 21. Ты выиграл!",
        "Ты выиграл!",
        "9. 22. Ты выиграл! У меня 22 очков",
    };
    // Nine clicks, nine entries: the order counts, and a click that told nothing or spoke twice
    // would fail here.
    QCOMPARE(told.announcements(), expected);
}

// The click only records the request to end, so the test goes on and can read it.
void HitstandTest::exitEnds()
{
    m_form->button("Command3").click();
    QVERIFY(fr::test::endRequested());
}

void HitstandTest::cardValuesAreEven()
{
    // The largest Rnd, just below 1, still gives 13 in single precision, never 14.
    fr::test::scriptRnd({std::nextafter(1.0f, 0.0f)});
    // The product with 12 rounds to a value still under 12, so Int gives 11 and the card is 13.
    QCOMPARE(Form1::drawCard(), 13.0f);
    // With the script emptied, the draws below come from the generator.
    fr::test::scriptRnd({});
    fr::Randomize();
    constexpr int draws = 1'200'000;
    // Indexed by the card itself, so 13 needs fourteen entries; 0 and 1 stay unused.
    std::array<int, 14> counts{};
    for (int i = 0; i < draws; ++i) {
        const float drawn = Form1::drawCard();
        const int card = static_cast<int>(drawn);
        QCOMPARE(float(card), drawn);
        // Must come before the count, as it leaves the test before a card outside the array could
        // be used as an index.
        QVERIFY(card >= 2 && card <= 13);
        ++counts[card];
    }
    // Each value is expected 100,000 times; 1.5 % is more than 4 standard deviations.
    for (int card = 2; card <= 13; ++card)
        QVERIFY2(std::abs(counts[card] - draws / 12) < draws / 12 * 0.015, qPrintable(QString::number(card)));
}

FR_TEST_MAIN(HitstandTest)
#include "hitstand_test.moc"
