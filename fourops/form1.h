#pragma once
#include <formruntime/form.h>

// The calculator: two typed numbers, one of four operations, the result in Label1.
class Form1 : public fr::Form {
public:
    Form1();

private:
    void calculate();

    fr::TextBox& Text1;
    fr::TextBox& Text2;
    fr::OptionButton& Option1;
    fr::OptionButton& Option2;
    fr::OptionButton& Option3;
    fr::OptionButton& Option4;
    fr::Label& Label1;
    fr::CommandButton& Command1;
    fr::CommandButton& Command2;
};
