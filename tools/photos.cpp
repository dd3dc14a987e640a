/*
 * Paints a numbered, captioned scene of cartoon animals and roughens it with noise so that it
 * compresses more like a photograph. The draw function runs the steps in a fixed order on one
 * painter scaled from a common plan: backdrop, animals, labels, and last the grain, written
 * straight into the pixels. The theme index ties it all together, choosing the colors, the animal,
 * the scenery and the caption. No random source or clock is used, so the noise depends only on the
 * arguments.
 */
#include "photos.h"

#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <array>
#include <cstdint>

#include "themes.h"

namespace photos {
namespace {

// By the rows of the theme table, whose names the pictures carry.
struct Style {
    QColor skyTop, skyBottom, ground;
};

// The order must match the theme table and the switch in animal. A theme added to the table
// without a row here still compiles, but gets default, invalid colors.
const std::array<Style, Themes.size()> kThemeStyles = {{
    {QColor(250, 200, 120), QColor(230, 150, 60), QColor(120, 140, 50)},
    {QColor(120, 210, 250), QColor(40, 150, 90), QColor(20, 100, 40)},
    {QColor(170, 220, 140), QColor(60, 130, 50), QColor(90, 70, 40)},
    {QColor(150, 200, 255), QColor(210, 235, 255), QColor(80, 170, 60)},
}};

// Every drawing is made on a 1600 x 1200 plan and scaled to the size asked for.
constexpr qreal kPlanW = 1600, kPlanH = 1200;

// Like the other animals, it is drawn around (0, 0), and the caller moves and scales the painter.
// Later shapes cover earlier ones, so the ears come before the head and the pupils after the eyes.
void tiger(QPainter& p)
{
    const QColor orange(235, 120, 20), black(20, 20, 20), white(250, 245, 235);
    p.setPen(Qt::NoPen);
    p.setBrush(orange);
    p.drawEllipse(QPointF(-120, -120), 70, 70); // ears
    p.drawEllipse(QPointF(120, -120), 70, 70);
    p.drawEllipse(QPointF(0, 0), 200, 180);
    p.setBrush(white);
    p.drawEllipse(QPointF(0, 70), 120, 90);
    p.setPen(QPen(black, 18, Qt::SolidLine, Qt::RoundCap));
    for (int side : {-1, 1}) { // stripes on the cheeks and the brow
        for (int i = 0; i < 3; ++i)
            p.drawLine(QPointF(side * 200, -40 + i * 45), QPointF(side * 130, -30 + i * 40));
        p.drawLine(QPointF(side * 30, -175), QPointF(side * 45, -110));
    }
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(120, 180, 40));
    p.drawEllipse(QPointF(-75, -30), 28, 22);
    p.drawEllipse(QPointF(75, -30), 28, 22);
    p.setBrush(black);
    p.drawEllipse(QPointF(-75, -30), 9, 20);
    p.drawEllipse(QPointF(75, -30), 9, 20);
    p.setBrush(QColor(200, 90, 110));
    p.drawPolygon(QPolygonF({QPointF(-30, 30), QPointF(30, 30), QPointF(0, 65)}));
}

void parrot(QPainter& p, int number)
{
    const std::array<QColor, 3> bodies = {QColor(220, 30, 40), QColor(30, 90, 220), QColor(40, 190, 60)};
    // Number counts from 1; 0 would index before the array. Since draw passes number + i, picture
    // 3 asks for 3, 4 and 5, which gives indexes 2, 0 and 1: three birds of different colors.
    const QColor body = bodies[(number - 1) % 3];
    p.setPen(QPen(QColor(110, 70, 30), 26, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(-220, 230), QPointF(220, 230)); // the perch
    p.setPen(Qt::NoPen);
    p.setBrush(body);
    QPainterPath tail;
    tail.moveTo(-30, 150);
    tail.lineTo(-70, 420);
    tail.lineTo(30, 420);
    tail.lineTo(40, 150);
    p.drawPath(tail);
    p.drawEllipse(QPointF(0, 60), 110, 180);
    p.drawEllipse(QPointF(10, -150), 95, 90);
    p.setBrush(QColor(250, 210, 30));
    p.drawEllipse(QPointF(-20, 60), 70, 130); // wing
    p.setBrush(QColor(40, 40, 40));
    QPainterPath beak;
    beak.moveTo(80, -175);
    beak.cubicTo(170, -170, 170, -90, 120, -70);
    beak.lineTo(85, -120);
    p.drawPath(beak);
    p.setBrush(Qt::white);
    p.drawEllipse(QPointF(40, -170), 24, 24);
    p.setBrush(Qt::black);
    p.drawEllipse(QPointF(46, -170), 11, 11);
}

void monkey(QPainter& p)
{
    const QColor fur(110, 70, 35), face(225, 185, 140);
    p.setPen(Qt::NoPen);
    p.setBrush(fur);
    p.drawEllipse(QPointF(-190, -10), 70, 70); // ears
    p.drawEllipse(QPointF(190, -10), 70, 70);
    p.drawEllipse(QPointF(0, 0), 200, 210);
    p.setBrush(face);
    p.drawEllipse(QPointF(-190, -10), 38, 38);
    p.drawEllipse(QPointF(190, -10), 38, 38);
    p.drawEllipse(QPointF(-65, -50), 75, 80);
    p.drawEllipse(QPointF(65, -50), 75, 80);
    p.drawEllipse(QPointF(0, 80), 140, 100);
    p.setBrush(Qt::black);
    p.drawEllipse(QPointF(-60, -50), 18, 24);
    p.drawEllipse(QPointF(60, -50), 18, 24);
    p.drawEllipse(QPointF(-18, 45), 9, 7);
    p.drawEllipse(QPointF(18, 45), 9, 7);
    p.setPen(QPen(QColor(90, 40, 30), 10, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    // Qt counts arc angles in sixteenths of a degree, counterclockwise from three o'clock, so this
    // runs from 200 to 340 degrees, the lower part of the ellipse: a smile.
    p.drawArc(QRectF(-70, 60, 140, 80), 200 * 16, 140 * 16);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(250, 220, 40)); // a banana
    QPainterPath banana;
    banana.moveTo(150, 200);
    banana.cubicTo(260, 260, 360, 180, 380, 60);
    banana.cubicTo(330, 170, 250, 210, 150, 200);
    p.drawPath(banana);
}

void dog(QPainter& p, int number)
{
    const std::array<QColor, 3> coats = {QColor(200, 150, 80), QColor(240, 240, 235), QColor(70, 55, 45)};
    const QColor coat = coats[(number - 1) % 3];
    // Taken from the coat, so the ears stay darker than the head on each of the three coats.
    const QColor ear = coat.darker(160);
    p.setPen(Qt::NoPen);
    p.setBrush(ear);
    p.drawEllipse(QPointF(-190, 30), 65, 150); // floppy ears
    p.drawEllipse(QPointF(190, 30), 65, 150);
    p.setBrush(coat);
    p.drawEllipse(QPointF(0, 0), 180, 200);
    p.setBrush(coat.lighter(115));
    p.drawEllipse(QPointF(0, 100), 110, 85);
    p.setBrush(Qt::black);
    p.drawEllipse(QPointF(-70, -40), 22, 26);
    p.drawEllipse(QPointF(70, -40), 22, 26);
    p.drawEllipse(QPointF(0, 60), 42, 30);
    p.setBrush(QColor(230, 80, 100));
    p.drawEllipse(QPointF(0, 160), 30, 42); // tongue
}

void animal(QPainter& p, int theme, int number)
{
    switch (theme) {
    case 0: tiger(p); break;
    case 1: parrot(p, number); break;
    case 2: monkey(p); break;
    default: dog(p, number); break;
    }
}

void backdrop(QPainter& p, const Style& style, int theme)
{
    // The gradient ends at 840 and its last color carries on below, down to the ground's edge at
    // 864. The fill covers the whole plan because the new image's pixels are undefined until then.
    QLinearGradient sky(0, 0, 0, kPlanH * 0.7);
    sky.setColorAt(0, style.skyTop);
    sky.setColorAt(1, style.skyBottom);
    p.fillRect(QRectF(0, 0, kPlanW, kPlanH), sky);
    p.setPen(Qt::NoPen);
    p.setBrush(style.ground);
    p.drawRect(QRectF(0, kPlanH * 0.72, kPlanW, kPlanH * 0.28));
    if (theme == 0) { // tall dry grass
        // This pen stays set on return; the animals and labels each set their own before drawing.
        p.setPen(QPen(QColor(190, 160, 60), 10));
        for (int x = 20; x < kPlanW; x += 55)
            p.drawLine(QPointF(x, kPlanH * 0.74), QPointF(x + 25, kPlanH * 0.6));
    } else if (theme == 1 || theme == 2) { // jungle leaves
        p.setBrush(QColor(20, 110, 40));
        for (int i = 0; i < 9; ++i)
            p.drawEllipse(QPointF(i * 200 + 50, 40 + (i % 2) * 60), 160, 70);
    } else { // a sun over the meadow
        p.setBrush(QColor(255, 220, 60));
        p.drawEllipse(QPointF(kPlanW - 200, 180), 100, 100);
    }
}

void labels(QPainter& p, int theme, int number)
{
    // A white badge with the number, large enough to read in a frame of 161 x 193 pixels.
    p.setPen(QPen(Qt::black, 14));
    p.setBrush(Qt::white);
    // The circle spans 30 to 350 both ways, the same square in which the number is centered below.
    p.drawEllipse(QPointF(190, 190), 160, 160);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setBold(true);
    font.setPixelSize(250);
    p.setFont(font);
    p.setPen(Qt::black);
    p.drawText(QRectF(30, 30, 320, 320), Qt::AlignCenter, QString::number(number));

    p.setPen(Qt::NoPen);
    // Partly transparent, so the scene shows through the band while the white caption stays
    // readable.
    p.setBrush(QColor(0, 0, 0, 150));
    p.drawRect(QRectF(0, kPlanH - 230, kPlanW, 230));
    font.setPixelSize(170);
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(QRectF(0, kPlanH - 230, kPlanW, 230), Qt::AlignCenter,
        QStringLiteral("%1 %2").arg(QString::fromUtf8(Themes.at(std::size_t(theme)).name)).arg(number));
}

// Needs an image of 32 bits a pixel, since the lines are accessed as QRgb. The same seed and size
// give the same noise, and an amount of 0 or less leaves the image as it is.
void addGrain(QImage& image, int amount, std::uint32_t seed)
{
    if (amount <= 0)
        return;
    std::uint32_t state = seed * 2654435761u + 1;
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            state = state * 1664525u + 1013904223u;
            // Uses the top byte, as the low bits of such a generator repeat quickly. With amount
            // 6, a byte of 200 gives 200 % 13 - 6 = -1, within -6 to 6. One shift for all three
            // channels changes brightness more than hue, and qBound stops 253 + 6 from wrapping.
            const int d = static_cast<int>(state >> 24) % (2 * amount + 1) - amount;
            const QRgb c = line[x];
            line[x] = qRgb(qBound(0, qRed(c) + d, 255), qBound(0, qGreen(c) + d, 255), qBound(0, qBlue(c) + d, 255));
        }
    }
}

} // namespace

// The leading :: is needed: without it the name would find this function itself and recurse
// without end.
QString themeFolder(int theme) { return QString::fromUtf8(::themeFolder(std::size_t(theme))); }

QImage draw(int theme, int number, QSize size, int grain)
{
    // The bounds check of at throws for a theme outside the table, before anything is drawn.
    const Style& style = kThemeStyles.at(theme);
    QImage image(size, QImage::Format_RGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size.width() / kPlanW, size.height() / kPlanH);
    backdrop(p, style, theme);
    // Picture n shows n animals, so the three of a theme differ at a glance too.
    const qreal scale = number == 1 ? 1.25 : number == 2 ? 0.95 : 0.8;
    for (int i = 0; i < number; ++i) {
        p.save();
        // Centers are spread evenly: 400, 800 and 1200 for three animals. A single one stands at
        // 800 + 120 = 920, further from the badge. Without save and restore the moves and scales
        // would pile up.
        p.translate(kPlanW * (i + 1) / (number + 1) + (number == 1 ? 120 : 0), kPlanH * 0.5);
        p.scale(scale, scale);
        animal(p, theme, number + i);
        p.restore();
    }
    labels(p, theme, number);
    // The painter must be finished before the pixels are written directly.
    p.end();
    // The seed differs for each picture: theme 1, number 3 gives 6, and theme 2, number 1 gives 7.
    addGrain(image, grain, static_cast<std::uint32_t>(theme * 3 + number));
    return image;
}

} // namespace photos
