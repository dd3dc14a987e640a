#pragma once
#include <formruntime/form.h>

#include "themes.h"

// The nature album: four themes in a list, three photographs of the chosen one.
class Form1 : public fr::Form {
public:
    Form1();

private:
    void fillList();
    void showTheme();

    fr::CommandButton& Command1;
    fr::ListBox& List1;
    fr::Image& Image1;
    fr::Image& Image2;
    fr::Image& Image3;
    fr::Label& Label3;
};
