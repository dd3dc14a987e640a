#pragma once
#include <formruntime/formof.h>

#include "form1_layout.h"
#include "themes.h"

// The nature album: four themes in a list, three photographs of the chosen one.
class Form1 : public fr::FormOf<Form1Layout> {
public:
    Form1();

private:
    void fillList();
    void showTheme();

    fr::CommandButton& Command1 = control<"Command1">();
    fr::ListBox& List1 = control<"List1">();
    fr::Image& Image1 = control<"Image1">();
    fr::Image& Image2 = control<"Image2">();
    fr::Image& Image3 = control<"Image3">();
    fr::Label& Label3 = control<"Label3">();
};
