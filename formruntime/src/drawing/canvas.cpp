#include "drawing/canvas.h"

#include <QGuiApplication>
#include <QScreen>
#include <algorithm>
#include <cmath>
#include <vector>

#include "core/runtimestate.h"
#include "core/units.h"

namespace fr {
namespace {

std::vector<Canvas*>& liveCanvases() { return runtimeState().canvases; }

qreal screenRatio()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->devicePixelRatio() : 1.0;
}

// A pixel's whole position; far-away points are kept far away instead of overflowing.
int toWhole(double v)
{
    if (!(v > -1e6))
        return -1000000;
    if (v > 1e6)
        return 1000000;
    return static_cast<int>(std::floor(v));
}

} // namespace

Canvas::Canvas(QWidget* host, const QFont& font) : m_host(host), m_font(font)
{
    // Drawing piles up: text printed again at the same place must leave the same pixels,
    // where antialiased edges would darken with every repeat.
    m_font.setStyleStrategy(QFont::NoAntialias);
    liveCanvases().push_back(this);
}

Canvas::~Canvas()
{
    m_painter.reset();
    auto& all = liveCanvases();
    all.erase(std::remove(all.begin(), all.end(), this), all.end());
}

void Canvas::setForeColor(QColor c)
{
    m_fore = c;
    m_foreIsDefault = false;
}

void Canvas::setDefaultColors(QColor back, QColor fore)
{
    const QColor oldBack = m_back, oldFore = m_defaultFore;
    m_back = back;
    m_defaultFore = fore;
    if (m_foreIsDefault)
        m_fore = fore;
    if (m_image.isNull() || (oldBack == back && oldFore == fore))
        return;
    // Text is drawn without antialiasing, so what was drawn in the default colors is exactly
    // them. A pixel the program drew in a color of its own that happens to equal one of them
    // cannot be told apart, and changes too.
    m_painter.reset();
    const QRgb fromBack = oldBack.rgb(), fromFore = oldFore.rgb(), toBack = back.rgb(), toFore = fore.rgb();
    for (int y = 0; y < m_image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(m_image.scanLine(y));
        for (int x = 0; x < m_image.width(); ++x) {
            if (line[x] == fromBack)
                line[x] = toBack;
            else if (line[x] == fromFore)
                line[x] = toFore;
        }
    }
    m_dirty = QRect(QPoint(0, 0), m_size);
    flush();
}

void Canvas::setClientSize(QSize size)
{
    m_size = size;
    if (!m_image.isNull())
        ensureImage();
}

void Canvas::ensureImage()
{
    const qreal ratio = screenRatio();
    const QSize needed(std::max(1, int(std::ceil(m_size.width() * ratio))), std::max(1, int(std::ceil(m_size.height() * ratio))));
    if (!m_image.isNull() && m_image.width() >= needed.width() && m_image.height() >= needed.height())
        return;
    m_painter.reset();
    QImage grown(needed.expandedTo(m_image.size()), QImage::Format_RGB32);
    grown.fill(m_back);
    if (!m_image.isNull()) {
        QPainter p(&grown);
        p.drawImage(0, 0, m_image);
    }
    grown.setDevicePixelRatio(ratio);
    m_image = std::move(grown);
}

const QFontMetrics& Canvas::metrics()
{
    if (!m_metrics)
        m_metrics.emplace(m_font);
    return *m_metrics;
}

double Canvas::scaleWidth() const { return m_userScale ? m_width : m_size.width() * units::kTwipsPerPixel; }
double Canvas::scaleHeight() const { return m_userScale ? m_height : m_size.height() * units::kTwipsPerPixel; }

QPointF Canvas::toPixel(double x, double y) const
{
    return {(x - m_left) * m_size.width() / scaleWidth(), (y - m_top) * m_size.height() / scaleHeight()};
}

// Pixel k covers [k, k + 1); the far edges belong to the last column and row, so a range drawn
// from edge to edge, such as x from -4 to 4 under Scale (-4, 10)-(4, -10), keeps both its ends.
QPoint Canvas::pixelOf(QPointF at) const
{
    const int x = at.x() == m_size.width() ? m_size.width() - 1 : toWhole(at.x());
    const int y = at.y() == m_size.height() ? m_size.height() - 1 : toWhole(at.y());
    return {x, y};
}

QPainter& Canvas::painter()
{
    if (!m_painter) {
        ensureImage();
        m_painter = std::make_unique<QPainter>(&m_image);
        m_painter->setRenderHint(QPainter::Antialiasing, false);
        m_painter->setFont(m_font);
    }
    return *m_painter;
}

void Canvas::cls()
{
    m_painter.reset();
    if (!m_image.isNull())
        m_image.fill(m_back);
    m_dirty = QRect(QPoint(0, 0), m_size);
    m_lines.clear();
    m_curX = m_left;
    m_curY = m_top;
}

void Canvas::print(const QString& text)
{
    QPainter& p = painter();
    const QPoint at = pixelOf(toPixel(m_curX, m_curY));
    p.setPen(m_fore);
    p.drawText(at + QPoint(0, metrics().ascent()), text);
    keepLine(text, at);
    // Up to the right edge: measuring the text again would cost as much as drawing it.
    m_dirty |= QRect(at.x(), at.y(), std::max(0, m_size.width() - at.x()), metrics().height());
    m_curX = m_left;
    m_curY += metrics().height() * scaleHeight() / std::max(1, m_size.height());
}

void Canvas::keepLine(const QString& text, QPoint at)
{
    std::erase_if(m_lines, [at](const PrintedLine& line) { return line.printedAt == at; });
    const std::uint64_t serial = m_printCount++;
    const QFontMetrics& m = metrics();
    if (at.y() < 0 || at.y() + m.ascent() > m_size.height())
        return;
    // The characters that show whole: those cut at either side are not there to read. Mostly
    // the whole line shows, which one measure tells.
    qsizetype first = 0, end = text.size();
    if (at.x() < 0 || at.x() + m.horizontalAdvance(text) > m_size.width()) {
        while (first < text.size() && at.x() + m.horizontalAdvance(text.left(first)) < 0)
            ++first;
        end = first;
        while (end < text.size() && at.x() + m.horizontalAdvance(text.left(end + 1)) <= m_size.width())
            ++end;
    }
    if (end == first)
        return;
    const PrintedLine line{text.mid(first, end - first), at + QPoint(first ? m.horizontalAdvance(text.left(first)) : 0, 0), at, serial};
    // Its place in reading order: after every row above it and every line before it in its row.
    const int halfLine = m.height() / 2;
    const auto before = [&](const PrintedLine& other) {
        const bool sameRow = std::abs(other.at.y() - line.at.y()) < halfLine;
        return sameRow ? other.at.x() <= line.at.x() : other.at.y() < line.at.y();
    };
    m_lines.insert(std::find_if_not(m_lines.begin(), m_lines.end(), before), line);
}

void Canvas::scale(double x1, double y1, double x2, double y2)
{
    if (x1 == x2 || y1 == y2)
        return; // a scale without extent would map everything to infinity
    m_userScale = true;
    m_left = x1;
    m_top = y1;
    m_width = x2 - x1;
    m_height = y2 - y1;
    m_curX = m_left;
    m_curY = m_top;
}

void Canvas::line(
    double x1, double y1, double x2, double y2, QColor color) // NOLINT(bugprone-easily-swappable-parameters): as the program's Line
{
    const QPoint pa = pixelOf(toPixel(x1, y1));
    const QPoint pb = pixelOf(toPixel(x2, y2));
    QPainter& p = painter();
    p.setPen(QPen(color, 0));
    p.drawLine(pa, pb);
    p.drawPoint(pb);
    m_dirty |= QRect(pa, pb).normalized().adjusted(-1, -1, 1, 1);
    m_curX = x2;
    m_curY = y2;
}

void Canvas::pset(double x, double y, QColor color)
{
    const QPoint at = pixelOf(toPixel(x, y));
    m_curX = x;
    m_curY = y;
    const QRect pixel(at, QSize(1, 1));
    if (!QRect(QPoint(0, 0), m_size).contains(at))
        return;
    painter().fillRect(pixel, color);
    m_dirty |= pixel;
}

const QImage& Canvas::image()
{
    m_painter.reset();
    ensureImage();
    return m_image;
}

void Canvas::paintOn(QPainter& p, QPoint at)
{
    m_painter.reset();
    if (!m_image.isNull())
        p.drawImage(at, m_image);
}

void Canvas::flush()
{
    m_painter.reset();
    if (m_host && !m_dirty.isEmpty())
        m_host->update(m_dirty.translated(m_host->contentsRect().topLeft()));
    m_dirty = QRect();
}

void Canvas::flushAll()
{
    for (Canvas* c : liveCanvases())
        c->flush();
}

} // namespace fr
