#pragma once
#include <formruntime/form.h>
#include <string>

// The card table: the player's draws, the computer's turn, a new game and the exit.
class Form1 : public fr::Form {
public:
    Form1();
    static float drawCard(); // the card draw, also taken by the computer's turn

private:
    static std::string cardPicturePath(float card);
    void playerDraw();
    void computerTurn();
    void newGame();
    bool verdict(); // the verdict rules after a computer's card; true when one held

    fr::Image& Image1;
    fr::TextBox& Text1;
    fr::TextBox& Text2;
    fr::CommandButton& Command1;
    fr::CommandButton& Command2;
    fr::CommandButton& Command3;
    fr::CommandButton& Command4;
    fr::Label& Label2;
    fr::Label& Label3;
    fr::Label& Label4;
    fr::Label& Label5;
    fr::ControlArray<fr::Image> Image2;

    float PlayerTotal = 0;
    float DealerTotal = 0;
    bool RoundOver = false;
};
