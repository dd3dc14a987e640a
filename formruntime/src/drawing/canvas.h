#pragma once
#include <QColor>
#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QPointer>
#include <QRect>
#include <QWidget>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace fr {

// A line of text that Print left on the surface: the part of it that shows inside the client
// area and where that part starts (client pixels), where it was printed, and when (a count over
// the canvas's life).
struct PrintedLine {
    QString text;
    QPoint at;
    QPoint printedAt;
    std::uint64_t serial = 0;
};

// The retained image behind a form or picture box, with its scale, current position and
// foreground color. Drawing goes into the image; the host widget only copies it when painted,
// so nothing is lost when the window is covered, minimised or resized.
class Canvas {
public:
    Canvas(QWidget* host, const QFont& font);
    ~Canvas();
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    void setClientSize(QSize size); // grows the image, keeping what was drawn
    QSize clientSize() const { return m_size; }

    void cls();
    void print(const QString& text);
    void scale(double x1, double y1, double x2, double y2);
    void line(double x1, double y1, double x2, double y2, QColor color);
    void pset(double x, double y, QColor color);

    double currentX() const { return m_curX; }
    double currentY() const { return m_curY; }
    QColor foreColor() const { return m_fore; }
    void setForeColor(QColor c);
    // The ground and the text color where the program sets none. A change recolors what was
    // drawn in the old ones, so a surface follows the desktop's palette.
    void setDefaultColors(QColor back, QColor fore);

    // The text printed since the last Cls, as far as it shows inside the client area (each
    // character wholly within its width, the line from its top to its baseline within its
    // height), in reading order: row by row from the top, each row from the left, lines whose
    // tops lie less than half a line apart making a row. A line printed where another was printed
    // replaces it, as its pixels do. A screen reader reads it.
    const std::vector<PrintedLine>& printedLines() const { return m_lines; }
    std::uint64_t printCount() const { return m_printCount; } // serial of the next line printed
    const QFont& font() const { return m_font; }

    const QImage& image();                // what is drawn, with every pending operation done
    void paintOn(QPainter& p, QPoint at); // copies the image; used by the host's paintEvent
    void flush();                         // ends pending drawing and asks the host to repaint
    static void flushAll();

private:
    QPainter& painter();
    void keepLine(const QString& text, QPoint at);
    void ensureImage(); // the image is made at the first drawing, so an untouched surface costs nothing
    const QFontMetrics& metrics();
    QPointF toPixel(double x, double y) const;
    QPoint pixelOf(QPointF at) const;
    double scaleWidth() const;
    double scaleHeight() const;

    QPointer<QWidget> m_host;
    QImage m_image;
    QSize m_size;
    QColor m_back;
    QColor m_defaultFore;
    QColor m_fore;
    bool m_foreIsDefault = true; // until the program sets a color of its own
    QFont m_font;
    std::optional<QFontMetrics> m_metrics; // made at the first print: loading a font costs
    std::unique_ptr<QPainter> m_painter;
    QRect m_dirty;
    bool m_userScale = false;
    double m_left = 0, m_top = 0, m_width = 0, m_height = 0;
    double m_curX = 0, m_curY = 0;
    std::vector<PrintedLine> m_lines;
    std::uint64_t m_printCount = 0;
};

} // namespace fr
