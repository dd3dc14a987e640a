#pragma once
#include <formruntime/form.h>

// The quadratic equation A·x² + B·x + C = 0: its roots and the plot of its parabola.
class Form1 : public fr::Form {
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

    fr::TextBox& Text1;
    fr::TextBox& Text2;
    fr::TextBox& Text3;
    fr::CommandButton& Command1;
    fr::CommandButton& Command2;
    fr::Label& Label1;
    fr::Label& Label2;
    fr::PictureBox& Picture1;
};
