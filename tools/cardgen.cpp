// Draws the card pictures the card game shows: 1_2.bmp to 1_13.bmp, faces whose point value
// reads at a glance at 81 x 121 pixels and stretched, and 1_15.bmp, a card back. Given a size,
// the same cards at that size, as a user's own cards may be.
//   cardgen FOLDER [WIDTH HEIGHT]

#include <QDir>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QSize>
#include <cstdio>
#include <cstdlib>

namespace {

// The design space in which face and back give their coordinates, and the output size when none is
// asked for.
constexpr int kWidth = 81;
constexpr int kHeight = 121;

// The outline is built from fractions of the box, so one routine serves the 11 x 12 corner marks
// and the 20 x 22 mark in the middle. Pen and brush are the caller's. A suit outside 0 to 2 gives
// clubs.
QPainterPath suitShape(int suit, QRectF box)
{
    QPainterPath path;
    const QPointF c = box.center();
    const qreal w = box.width(), h = box.height();
    switch (suit) {
    case 0: // hearts
        path.moveTo(c.x(), box.bottom());
        path.cubicTo(box.left() - w * 0.1, c.y(), box.left() + w * 0.1, box.top() - h * 0.1, c.x(), box.top() + h * 0.3);
        path.cubicTo(box.right() - w * 0.1, box.top() - h * 0.1, box.right() + w * 0.1, c.y(), c.x(), box.bottom());
        break;
    case 1: // diamonds
        path.moveTo(c.x(), box.top());
        path.lineTo(box.right(), c.y());
        path.lineTo(c.x(), box.bottom());
        path.lineTo(box.left(), c.y());
        path.closeSubpath();
        break;
    case 2: // spades
        path.moveTo(c.x(), box.top());
        path.cubicTo(box.right() + w * 0.1, c.y() - h * 0.05, box.right() - w * 0.1, box.bottom() - h * 0.1, c.x(), c.y() + h * 0.2);
        path.cubicTo(box.left() + w * 0.1, box.bottom() - h * 0.1, box.left() - w * 0.1, c.y() - h * 0.05, c.x(), box.top());
        path.addRect(QRectF(c.x() - w * 0.08, c.y() + h * 0.1, w * 0.16, h * 0.4));
        break;
    default: // clubs
        path.addEllipse(QRectF(c.x() - w * 0.22, box.top(), w * 0.44, h * 0.44));
        path.addEllipse(QRectF(box.left(), c.y() - h * 0.12, w * 0.44, h * 0.44));
        path.addEllipse(QRectF(box.right() - w * 0.44, c.y() - h * 0.12, w * 0.44, h * 0.44));
        path.addRect(QRectF(c.x() - w * 0.08, c.y(), w * 0.16, h * 0.5));
        break;
    }
    return path;
}

// A card of that size, its painter drawing in the 81 x 121 of the design.
QImage blank(QSize size)
{
    // A new QImage holds undefined pixels, and RGB32 has no transparency to fall back on, so the
    // fill has to come before the drawing.
    QImage card(size, QImage::Format_RGB32);
    card.fill(QColor(0, 110, 50)); // the table's cloth shows at the rounded corners
    return card;
}

// Width and height scale separately, so other proportions stretch the drawing: 162 x 121 doubles
// the widths only.
void designScale(QPainter& p, QSize size)
{
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(qreal(size.width()) / kWidth, qreal(size.height()) / kHeight);
}

QImage face(int value, QSize size)
{
    QImage card = blank(size);
    QPainter p(&card);
    designScale(p, size);
    p.setPen(QPen(QColor(60, 60, 60), 1.5));
    p.setBrush(Qt::white);
    // Half of the 1.5 pen falls outside the rectangle, so the 0.75 inset puts the border's outer
    // edge exactly on the card's edge.
    p.drawRoundedRect(QRectF(0.75, 0.75, kWidth - 1.5, kHeight - 1.5), 7, 7);

    // Suits go round by value: 4 is hearts, 5 diamonds, 6 spades, 7 clubs. The ink below relies on
    // the red suits being 0 and 1.
    const int suit = value % 4;
    const QColor ink = suit < 2 ? QColor(200, 20, 30) : QColor(20, 20, 20);
    const QString number = QString::number(value);

    QFont corner(QStringLiteral("DejaVu Sans"));
    corner.setBold(true);
    corner.setPixelSize(14);
    p.setFont(corner);
    p.setPen(ink);
    p.drawText(QRect(4, 3, 30, 16), Qt::AlignLeft | Qt::AlignTop, number);
    p.save();
    // The half turn sends (x, y) to (81 - x, 121 - y), so the same text rectangle lands upside
    // down in the bottom right corner. The restore brings back the plain design scale.
    p.translate(kWidth, kHeight);
    p.rotate(180);
    p.drawText(QRect(4, 3, 30, 16), Qt::AlignLeft | Qt::AlignTop, number);
    p.restore();
    p.setPen(Qt::NoPen);
    p.setBrush(ink);
    p.drawPath(suitShape(suit, QRectF(5, 20, 11, 12)));
    p.drawPath(suitShape(suit, QRectF(kWidth - 16, kHeight - 32, 11, 12)));

    // The value large in the middle, so it reads at a glance in any frame.
    QFont big(QStringLiteral("DejaVu Sans"));
    big.setBold(true);
    big.setPixelSize(value >= 10 ? 36 : 46);
    p.setFont(big);
    p.setPen(ink);
    p.drawText(QRect(0, 28, kWidth, 52), Qt::AlignCenter, number);
    p.setPen(Qt::NoPen);
    p.drawPath(suitShape(suit, QRectF(kWidth / 2.0 - 10, 82, 20, 22)));
    return card;
}

QImage back(QSize size)
{
    QImage card = blank(size);
    QPainter p(&card);
    designScale(p, size);
    p.setPen(QPen(QColor(60, 60, 60), 1.5));
    p.setBrush(Qt::white);
    p.drawRoundedRect(QRectF(0.75, 0.75, kWidth - 1.5, kHeight - 1.5), 7, 7);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(30, 60, 160));
    p.drawRoundedRect(QRectF(5, 5, kWidth - 10, kHeight - 10), 4, 4);
    p.setPen(QPen(QColor(140, 170, 240), 1));
    // The range begins a card's height to the left and ends about as far to the right, so that the
    // 45 degree lines of both directions still reach the bottom corners.
    for (int d = -kHeight; d < kWidth + kHeight; d += 8) {
        p.drawLine(QPointF(d, 5), QPointF(d + kHeight, 5 + kHeight));
        p.drawLine(QPointF(d, 5), QPointF(d - kHeight, 5 + kHeight));
    }
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(200, 20, 30));
    p.drawEllipse(QPointF(kWidth / 2.0, kHeight / 2.0), 12, 12);
    return card;
}

} // namespace

int main(int argc, char** argv)
{
    const QSize size = argc == 4 ? QSize(std::atoi(argv[2]), std::atoi(argv[3])) : QSize(kWidth, kHeight);
    // atoi returns 0 for text that is no number, so such a size is refused here too.
    if ((argc != 2 && argc != 4) || size.width() < 1 || size.height() < 1) {
        std::fprintf(stderr, "usage: cardgen FOLDER [WIDTH HEIGHT]\n");
        return 2;
    }
    // This has to precede the QGuiApplication, which chooses its platform as it is built.
    // Offscreen needs no display; a value already set is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QString folder = QString::fromLocal8Bit(argv[1]);
    if (!QDir().mkpath(folder)) {
        std::fprintf(stderr, "cardgen: cannot make %s\n", argv[1]);
        return 1;
    }
    // With &= a failed save does not stop the later cards; the failure shows in the one message
    // and the exit code.
    bool ok = true;
    for (int value = 2; value <= 13; ++value)
        ok &= face(value, size).save(QDir(folder).filePath(QStringLiteral("1_%1.bmp").arg(value)), "BMP");
    ok &= back(size).save(QDir(folder).filePath(QStringLiteral("1_15.bmp")), "BMP");
    if (!ok)
        std::fprintf(stderr, "cardgen: cannot write the pictures into %s\n", argv[1]);
    return ok ? 0 : 1;
}
