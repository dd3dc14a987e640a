#pragma once
#include "formruntime/layout.h"
#include <string_view>

namespace fr {

class Canvas;
class Internals;

// Drawing and printing on a form or a picture box. Coordinates are in the current scale
// (twips until Scale is called); everything drawn is kept until Cls.
class Surface {
public:
    void Cls();
    void Print(int value);
    void Print(double value);
    void Print(float value);
    void Print(std::string_view text);
    void Scale(float x1, float y1, float x2, float y2);
    void Line(float x1, float y1, float x2, float y2);
    void Line(float x1, float y1, float x2, float y2, Color color);
    void PSet(float x, float y);
    void PSet(float x, float y, Color color);

    float currentX() const;
    float currentY() const;
    Color foreColor() const;
    void setForeColor(Color color);

protected:
    explicit Surface(Canvas* canvas) : m_canvas(canvas) {}
    friend class Internals; // the runtime's way to the canvas
    Canvas* m_canvas;
};

} // namespace fr
