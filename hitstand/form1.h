#pragma once
#include <formruntime/formof.h>
#include <string>

#include "form1_layout.h"

// The card table: the player's draws, the computer's turn, a new game and the exit.
class Form1 : public fr::FormOf<Form1Layout> {
public:
    Form1();
    static float drawCard(); // the card draw, also taken by the computer's turn

private:
    static std::string cardPicturePath(float card);
    void playerDraw();
    void computerTurn();
    void newGame();
    bool verdict(); // the verdict rules after a computer's card; true when one held

    fr::Image& Image1 = control<"Image1">();
    fr::TextBox& Text1 = control<"Text1">();
    fr::TextBox& Text2 = control<"Text2">();
    fr::CommandButton& Command1 = control<"Command1">();
    fr::CommandButton& Command2 = control<"Command2">();
    fr::CommandButton& Command3 = control<"Command3">();
    fr::CommandButton& Command4 = control<"Command4">();
    fr::Label& Label2 = control<"Label2">();
    fr::Label& Label3 = control<"Label3">();
    fr::Label& Label4 = control<"Label4">();
    fr::Label& Label5 = control<"Label5">();
    fr::ControlArray<fr::Image> Image2 = controlArray<"Image2">();

    float PlayerTotal = 0;
    float DealerTotal = 0;
    bool RoundOver = false;
};
