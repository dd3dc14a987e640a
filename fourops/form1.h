#pragma once
#include <formruntime/formof.h>

#include "form1_layout.h"

// The calculator: two typed numbers, one of four operations, the result in Label1.
class Form1 : public fr::FormOf<Form1Layout> {
public:
    Form1();

private:
    void calculate();

    fr::TextBox& Text1 = control<"Text1">();
    fr::TextBox& Text2 = control<"Text2">();
    fr::OptionButton& Option1 = control<"Option1">();
    fr::OptionButton& Option2 = control<"Option2">();
    fr::OptionButton& Option3 = control<"Option3">();
    fr::OptionButton& Option4 = control<"Option4">();
    fr::Label& Label1 = control<"Label1">();
    fr::CommandButton& Command1 = control<"Command1">();
    fr::CommandButton& Command2 = control<"Command2">();
};
