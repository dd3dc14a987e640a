/*
 * Passes a form's drawing calls on to the canvas behind it, converting text, numbers and colors on
 * the way. Numbers become text through plainText, and calls without a color draw in the canvas's
 * current foreground color. Form starts its Surface with a null canvas and sets m_canvas in its
 * constructor, which has to happen before any call here.
 */
#include "formruntime/surface.h"

#include "drawing/canvas.h"
#include "drawing/colors.h"
#include "formruntime/conversions.h"

namespace fr {

void Surface::Cls() { m_canvas->cls(); }
void Surface::Print(int value) { Print(plainText(static_cast<double>(value))); }
void Surface::Print(double value) { Print(plainText(value)); }
void Surface::Print(float value) { Print(plainText(value)); }
// The length goes along because a string_view need not end in a zero byte.
void Surface::Print(std::string_view text) { m_canvas->print(QString::fromUtf8(text.data(), qsizetype(text.size()))); }
void Surface::Scale(float x1, float y1, float x2, float y2) { m_canvas->scale(x1, y1, x2, y2); }
void Surface::Line(float x1, float y1, float x2, float y2) { m_canvas->line(x1, y1, x2, y2, m_canvas->foreColor()); }
void Surface::PSet(float x, float y) { m_canvas->pset(x, y, m_canvas->foreColor()); }
float Surface::currentX() const { return static_cast<float>(m_canvas->currentX()); }
float Surface::currentY() const { return static_cast<float>(m_canvas->currentY()); }

void Surface::Line(float x1, float y1, float x2, float y2, Color color) { m_canvas->line(x1, y1, x2, y2, toQColor(color)); }

void Surface::PSet(float x, float y, Color color) { m_canvas->pset(x, y, toQColor(color)); }

// Packs red into the lowest byte, then green, then blue: red 255, green 128, blue 0 gives
// 0x0080FF. Alpha is dropped.
Color Surface::foreColor() const
{
    const QColor c = m_canvas->foreColor();
    return Color(c.red()) | (Color(c.green()) << 8) | (Color(c.blue()) << 16);
}

void Surface::setForeColor(Color color) { m_canvas->setForeColor(toQColor(color)); }

} // namespace fr
