/*
 * Clicks through random games on the real form and on a small model side by side, comparing them
 * after every step. The model moves first, because it decides how many random values the coming
 * click may take. Those values are scripted, the button is clicked, and the script must then be
 * used up exactly. Any difference stops the test with the game and step, or with the two values
 * that differ.
 */
#include <QDir>
#include <QImage>
#include <QTemporaryDir>
#include <QtTest>
#include <random>

#include "cardfixture.h"
#include "form1.h"
#include "form1_layout.h"
#include "frtest.h"

namespace {

// The game written again from its rules, as small as it goes: what the window must show.
struct Model {
    int player = 0;
    int dealer = 0;
    // Set only by the player's draws. The computer's verdict leaves it false, so the player may
    // draw on after it.
    bool over = false;
    std::string verdict;
    std::string card = "0";
    std::string total = "0";
    // Kept by newGame(), as the form only hides the label.
    std::string shownTotal = " ";
    bool dealerShown = false;
    bool image1Shown = true;
    std::string image1; // the file name; empty for none
    int printed = 0;

    // Once the game is over c is ignored, but the checks below still run and write the verdict
    // again. A total under 21 leaves an earlier verdict standing.
    void draw(int c)
    {
        image1Shown = true;
        if (over) {
            image1 = "1_15.bmp";
        } else {
            player += c;
            total = std::to_string(player);
            card = std::to_string(c);
            image1 = "1_" + card + ".bmp";
        }
        if (player == 21) {
            verdict = "Ты выиграл!";
            over = true;
        }
        if (player > 21) {
            verdict = "Ты проиграл!";
            over = true;
        }
    }
    bool dealerCard(int c) // true when the turn ends
    {
        // Adds to the total of earlier turns, so a turn that starts at 16 or more ends with its
        // first card.
        dealer += c;
        ++printed;
        shownTotal = std::to_string(dealer);
        if (dealer < 16)
            return false;
        // Player 23 against 18 wins, 17 against 17 does not, and a computer's 22 loses to
        // anything.
        const bool playerWins = dealer > 21 || (dealer != 21 && player > dealer);
        verdict = playerWins ? "Ты выиграл!" : "Я выиграл!!!";
        return true;
    }
    void newGame()
    {
        over = false;
        image1Shown = false;
        verdict.clear();
        dealerShown = false;
        player = dealer = 0;
        card = total = "0";
    }
};


} // namespace

class HitstandModelTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void randomGamesFollowTheRules();

private:
    fr::test::ScratchFolder m_dir;
};

void HitstandModelTest::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY(writeCardPictures(m_dir.path()));
}

void HitstandModelTest::randomGamesFollowTheRules()
{
    // The fixed seed repeats the same games on every run with the same standard library, so a
    // failure can be played again.
    std::mt19937 rng(20261222);
    std::uniform_int_distribution<int> cardOf(2, 13);
    std::uniform_int_distribution<int> buttonOf(0, 5); // draws come more often than the rest
    fr::test::resetRuntime();
    // One form serves all the games, so anything Command4 fails to reset shows up in the next one.
    Form1 form;
    form.show();
    fr::Form scratch(Form1Layout);
    scratch.Print(1.0f);
    const float line = scratch.currentY();
    for (int game = 0; game < 2000; ++game) {
        form.button("Command4").click();
        Model m;
        // A fresh Model has Image1 shown, while the click above has hidden it.
        m.newGame();
        for (int step = 0; step < 14; ++step) {
            const int button = buttonOf(rng);
            std::vector<float> script;
            if (button <= 3) {
                const int c = cardOf(rng);
                // After the end the form takes no value, and one left in the script would fail the
                // check below.
                if (!m.over)
                    script.push_back(rndForCard(c));
                m.draw(c);
                fr::test::scriptRnd(script);
                form.button("Command1").click();
            } else if (button == 4) {
                m.dealerShown = true;
                m.printed = 0;
                // Ten is more than enough: even with only twos, the eighth card reaches 16.
                for (int i = 0; i < 10; ++i) {
                    const int c = cardOf(rng);
                    script.push_back(rndForCard(c));
                    if (m.dealerCard(c))
                        break;
                }
                fr::test::scriptRnd(script);
                form.button("Command2").click();
            } else {
                m.newGame();
                form.button("Command4").click();
            }
            const QString where = QString("game %1 step %2").arg(game).arg(step);
            QVERIFY2(fr::test::lastHandlerError().empty(), qPrintable(where));
            QVERIFY2(fr::test::scriptedRndLeft() == 0, qPrintable(where)); // took exactly its cards
            QVERIFY2(form.label("Label2").caption() == m.verdict,
                     qPrintable(where + ": " + QString::fromStdString(form.label("Label2").caption() + " / " + m.verdict)));
            QCOMPARE(form.textBox("Text1").text(), m.card);
            QCOMPARE(form.textBox("Text2").text(), m.total);
            QCOMPARE(form.image("Image1").visible(), m.image1Shown);
            if (!m.image1.empty() && m.image1Shown)
                QCOMPARE(pictureOf(form.image("Image1")), m.image1);
            // Label4 and the last place of Image2 stand for the whole group that is shown and
            // hidden together.
            QCOMPARE(form.label("Label4").visible(), m.dealerShown);
            QCOMPARE(form.imageArray("Image2")(3).visible(), m.dealerShown);
            if (m.dealerShown)
                QCOMPARE(form.label("Label3").caption(), m.shownTotal);
            if (button == 4)
                QCOMPARE(form.currentY(), m.printed * line); // one printed line a card of this turn
        }
    }
    fr::test::scriptRnd({});
}

FR_TEST_MAIN(HitstandModelTest)
#include "model_test.moc"
