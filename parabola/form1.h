/*
 * Declares a window with two separate actions, solve() writing to the labels and plot() drawing in
 * Picture1, each reading the coefficients afresh from the text boxes.
 */
#pragma once
#include <formruntime/formof.h>

#include "form1_layout.h"

// The quadratic equation A·x² + B·x + C = 0: its roots and the plot of its parabola.
class Form1 : public fr::FormOf<Form1Layout> {
public:
    Form1();

private:
    struct Coefficients {
        double A, B, C;
    };
    Coefficients readCoefficients() const;
    void solve();
    void solveLinear(double CoefB, double CoefC);
    void plot();

    // Bound before the constructor's body runs, which needs them to set the click handlers.
    fr::TextBox& Text1 = control<"Text1">();
    fr::TextBox& Text2 = control<"Text2">();
    fr::TextBox& Text3 = control<"Text3">();
    fr::CommandButton& Command1 = control<"Command1">();
    fr::CommandButton& Command2 = control<"Command2">();
    fr::Label& Label1 = control<"Label1">();
    fr::Label& Label2 = control<"Label2">();
    fr::PictureBox& Picture1 = control<"Picture1">();
};
