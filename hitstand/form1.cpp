/*
 * Plays a card game to 21 against the computer, with buttons wired to handlers that share two
 * running totals and a round flag. The player's draws add to one total until it reaches 21 or
 * more; the computer's turn adds to the other and asks for a verdict after each card. A new game
 * clears both totals and the flag.
 */
#include "form1.h"

#include <formruntime/application.h>
#include <formruntime/conversions.h>
#include <formruntime/random.h>

using namespace fr;

Form1::Form1()
{
    onLoad = [] { Randomize(); };
    Command1.onClick = [this] { playerDraw(); };
    Command2.onClick = [this] { computerTurn(); };
    Command3.onClick = [] { End(); };
    Command4.onClick = [this] { newGame(); };
}

// Int drops the fraction, so a Rnd of 0.5 gives 6 + 2 = 8; with Rnd from 0 up to but not including
// 1, cards run from 2 to 13.
float Form1::drawCard() { return Int(Rnd() * 12.0f) + 2.0f; }

std::string Form1::cardPicturePath(float card) { return join("карты\\1_", card, ".bmp"); }

void Form1::playerDraw()
{
    Image1.setVisible(true);
    // Once the round is over a click draws nothing: the total stays, and the checks below set the
    // same caption again.
    if (RoundOver) {
        Image1.setPicture(LoadPicture("карты\\1_15.bmp"));
    } else {
        const float card = drawCard();
        PlayerTotal = PlayerTotal + card;
        Text2.setText(Str(PlayerTotal));
        Text1.setText(Str(card));
        Image1.setPicture(LoadPicture(cardPicturePath(card)));
    }
    // Exact comparison works on these floats because every card is a whole number.
    if (PlayerTotal == 21) {
        Label2.setCaption("Ты выиграл!");
        RoundOver = true;
    }
    if (PlayerTotal > 21) {
        Label2.setCaption("Ты проиграл!");
        RoundOver = true;
    }
}

void Form1::newGame()
{
    RoundOver = false;
    Image1.setVisible(false);
    Label2.setCaption("");
    Label3.setVisible(false);
    Label4.setVisible(false);
    Label5.setVisible(false);
    for (int i = 0; i < Image2.count(); ++i)
        Image2(i).setVisible(false);
    PlayerTotal = 0;
    DealerTotal = 0;
    Text2.setText(Str(0.0f));
    Text1.setText(Str(0.0f));
}

void Form1::computerTurn()
{
    Cls();
    for (int i = 0; i < Image2.count(); ++i)
        Image2(i).setVisible(true);
    Label3.setVisible(true);
    Label4.setVisible(true);
    Label5.setVisible(true);
    // Ten is only a ceiling: cards of at least 2 bring the total to 16 within eight draws, and
    // from 16 up verdict() always ends the turn.
    for (int i = 1; i <= 10; ++i) {
        const float card = drawCard();
        DealerTotal = DealerTotal + card;
        // A fifth card has no place of its own: it counts, prints and is judged all the same.
        if (Image2.contains(i - 1))
            Image2(i - 1).setPicture(LoadPicture(cardPicturePath(card)));
        Print(DealerTotal);
        Label3.setCaption(Str(DealerTotal));
        if (verdict())
            return;
    }
}

// Below 16 it returns false and the computer draws again. From 16 to 20 the totals are compared
// and a tie goes to the computer: 17 against 17 loses, 18 against 17 wins.
bool Form1::verdict()
{
    // The rules in the order the game gives them, though two verdicts come twice.
    if (DealerTotal > 21) { // NOLINT(bugprone-branch-clone)
        Label2.setCaption("Ты выиграл!");
    } else if (DealerTotal == 21) { // NOLINT(bugprone-branch-clone)
        Label2.setCaption("Я выиграл!!!");
    } else if (DealerTotal >= 16 && PlayerTotal > DealerTotal) {
        Label2.setCaption("Ты выиграл!");
    } else if (DealerTotal >= 16 && PlayerTotal <= DealerTotal) {
        Label2.setCaption("Я выиграл!!!");
    } else {
        return false;
    }
    return true;
}
