#include "drawing/focusring.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <algorithm>

#include "drawing/colors.h"

namespace fr {
namespace {

// WCAG's least contrast for what is not text, a focus indicator among it.
constexpr double kIndicatorContrast = 3.0;
constexpr int kRingWidth = 2; // at least
static_assert(kRingWidth + 2 <= focusRingInset(), "the widest ring and its line");

double against(const QColor& ring, const std::vector<QColor>& beside)
{
    double least = 21;
    for (const QColor& c : beside)
        least = std::min(least, contrastRatio(ring, c));
    return least;
}

// The ground a widget shows where it draws nothing of its own: that of the nearest of it and
// its containers that paints one.
QColor groundSeen(const QWidget* w)
{
    for (; w; w = w->parentWidget()) {
        if (w->autoFillBackground() || w->testAttribute(Qt::WA_OpaquePaintEvent) || w->isWindow())
            return w->palette().color(QPalette::Active, QPalette::Window);
    }
    return QApplication::palette().color(QPalette::Active, QPalette::Window);
}

} // namespace

QColor focusRingColor(const QPalette& palette, const std::vector<QColor>& beside, const std::vector<QColor>& covered)
{
    const QColor candidates[] = {palette.color(QPalette::Active, QPalette::Highlight),
        QApplication::palette().color(QPalette::Active, QPalette::WindowText), QColor(Qt::black), QColor(Qt::white)};
    // What it lies beside it must stand out against; what it covers, as far as it can.
    const QColor* best = nullptr;
    for (const QColor& c : candidates) {
        if (against(c, beside) < kIndicatorContrast)
            continue;
        if (against(c, covered) >= kIndicatorContrast)
            return c;
        if (!best || against(c, covered) > against(*best, covered))
            best = &c;
    }
    if (best)
        return *best;
    QColor grey(Qt::black);
    for (int v = 0; v < 256; ++v) {
        if (against(QColor(v, v, v), beside) > against(grey, beside))
            grey = QColor(v, v, v);
    }
    return grey;
}

const std::vector<QColor>& EdgeWithoutFocus::colors(const QWidget* control, const std::function<void(QPainter&)>& draw)
{
    if (control->size() == m_size && control->palette().cacheKey() == m_palette)
        return m_colors;
    m_size = control->size();
    m_palette = control->palette().cacheKey();
    QImage plain(control->size(), QImage::Format_RGB32);
    plain.fill(groundSeen(control->parentWidget()));
    {
        QPainter p(&plain);
        draw(p);
    }
    m_colors.clear();
    const auto take = [&](int x, int y) {
        const QColor c(plain.pixel(x, y));
        if (std::find(m_colors.begin(), m_colors.end(), c) == m_colors.end())
            m_colors.push_back(c);
    };
    // The straight sides: a rounded corner blends its line into the ground in colors of no
    // line at all.
    constexpr int kCorner = 4;
    const QRect r = plain.rect();
    for (int n = 0; n < kRingWidth; ++n) {
        for (int x = r.left() + kCorner; x <= r.right() - kCorner; ++x) {
            take(x, r.top() + n);
            take(x, r.bottom() - n);
        }
        for (int y = r.top() + kCorner; y <= r.bottom() - kCorner; ++y) {
            take(r.left() + n, y);
            take(r.right() - n, y);
        }
    }
    return m_colors;
}

QColor styleOutline(const QPalette& palette) { return palette.color(QPalette::Active, QPalette::Window).darker(140); }

void paintFocusRing(QWidget* paintedOn, const QWidget* control, QPalette::ColorRole inside, const std::vector<QColor>& covered)
{
    const QColor ground = inside == QPalette::Window ? groundSeen(control) : control->palette().color(QPalette::Active, inside);
    const std::vector<QColor> beside{ground, groundSeen(control->parentWidget())};
    QPainter p(paintedOn);
    p.setRenderHint(QPainter::Antialiasing, false);
    // The control's edge where paintedOn lies: a list's rows start inside its frame.
    const QRect edge(paintedOn->mapFrom(control, QPoint(0, 0)), control->size());
    const auto frame = [&p](const QRect& r, const QColor& color, int width) {
        p.fillRect(r.left(), r.top(), r.width(), width, color);
        p.fillRect(r.left(), r.bottom() - width + 1, r.width(), width, color);
        p.fillRect(r.left(), r.top(), width, r.height(), color);
        p.fillRect(r.right() - width + 1, r.top(), width, r.height(), color);
    };
    const QColor ring = focusRingColor(control->palette(), beside, covered);
    // Where it cannot change the lines it covers enough to be seen there, it is a pixel wider, so
    // that a band two pixels wide still changes.
    const int width = against(ring, covered) >= kIndicatorContrast ? kRingWidth : kRingWidth + 1;
    frame(edge.adjusted(width, width, -width, -width), ground, 1);
    frame(edge, ring, width);
}

} // namespace fr
