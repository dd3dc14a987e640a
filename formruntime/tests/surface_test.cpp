/*
 * Draws on a picture box and on a form with PSet, Line, Print and Cls, then reads the pixels back
 * to check where the ink landed. Each test builds its own form from the one constant layout, so no
 * drawing or scale carries over. Most read the surface through imageOf, whose pixel (0, 0) is the
 * first one inside the box's border; the repaint test grabs the whole widget, so there the border
 * counts. Counting red pixels as well as testing one shows that nothing was drawn elsewhere.
 */
#include <QtTest>

#include "formruntime/form.h"
#include "frtest.h"
#include "core/units.h"

namespace {

// Positions and sizes are in twips, 15 to a pixel: the box's 2250 x 1800 make 150 x 120 pixels.
// The pixel numbers expected below depend on these sizes.
const fr::Layout kLayout = {
    {"Form1", fr::Kind::Form, "Form1", 0, 0, 4500, 3000, {}, {}, -1},
    {"Picture1", fr::Kind::PictureBox, "", 1500, 150, 2250, 1800, {}, {}, 0},
};

// Red is the low byte here, unlike in QRgb, so a swap of channels on the way to the image would
// fail isRed.
constexpr fr::Color kRed = 0x000000FF;

bool isRed(QRgb c) { return qRed(c) > 200 && qGreen(c) < 60 && qBlue(c) < 60; }

int countRed(const QImage& image)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += isRed(image.pixel(x, y));
    return n;
}

} // namespace

class SurfaceTest : public QObject {
    Q_OBJECT
private slots:
    void defaultScaleIsTwips();
    void scaleMapsCorners_data();
    void scaleMapsCorners();
    void currentPositionAfterPsetAndPrint();
    void lineUsesForeColor();
    void clsErasesAndRestartsPrinting();
    void formPrintsAColumn();
    void drawingSurvivesRepaint();
};

void SurfaceTest::defaultScaleIsTwips()
{
    fr::Form form(kLayout);
    fr::PictureBox& box = form.pictureBox("Picture1");
    box.PSet(150, 300, kRed); // 10 and 20 pixels into the drawing area
    const QImage image = fr::test::imageOf(box);
    QVERIFY(isRed(image.pixel(10, 20)));
    QCOMPARE(countRed(image), 1);
}

void SurfaceTest::scaleMapsCorners_data()
{
    QTest::addColumn<float>("x");
    QTest::addColumn<float>("y");
    QTest::addColumn<QPoint>("pixel");
    // The box is 150 x 120 with a 2-pixel border: 146 x 116 to draw on.
    QTest::newRow("top left") << -4.0f << 10.0f << QPoint(0, 0);
    QTest::newRow("origin") << 0.0f << 0.0f << QPoint(73, 58);
    // x: (2 + 4) / 8 of 146 is 109.5, which falls in pixel 109, so fractions are dropped, not
    // rounded. y: (10 - 5) / 20 of 116 is 29.
    QTest::newRow("y grows upwards") << 2.0f << 5.0f << QPoint(109, 29);
    // The corner (3.97, -9.9) gives 145.4 and 115.4, the last column and row; (4, -10) itself
    // would give 146 and 116, one past both.
    QTest::newRow("just inside bottom right") << 3.97f << -9.9f << QPoint(145, 115);
}

void SurfaceTest::scaleMapsCorners()
{
    QFETCH(float, x);
    QFETCH(float, y);
    QFETCH(QPoint, pixel);
    fr::Form form(kLayout);
    fr::PictureBox& box = form.pictureBox("Picture1");
    box.Scale(-4, 10, 4, -10);
    box.PSet(x, y, kRed);
    const QImage image = fr::test::imageOf(box);
    QVERIFY(isRed(image.pixel(pixel)));
    QCOMPARE(countRed(image), 1);
}

void SurfaceTest::currentPositionAfterPsetAndPrint()
{
    fr::Form form(kLayout);
    fr::PictureBox& box = form.pictureBox("Picture1");
    box.Scale(-4, 10, 4, -10);
    box.PSet(1.5f, -2.0f);
    QCOMPARE(box.currentX(), 1.5f);
    QCOMPARE(box.currentY(), -2.0f);
    // Taken after PSet, so the point is in both pictures and only the printed text differs.
    const QImage before = fr::test::imageOf(box);
    box.Print(7.0);
    // Printing starts at the point and leaves the position one line lower, at the left edge.
    QCOMPARE(box.currentX(), -4.0f);
    // With this scale y falls going down the box, so a line lower is a smaller value. One unit is
    // 5.8 pixels, which allows a line up to about 23 pixels high.
    QVERIFY(box.currentY() < -2.0f && box.currentY() > -6.0f);
    const QImage after = fr::test::imageOf(box);
    int changed = 0;
    for (int y = 0; y < after.height(); ++y)
        for (int x = 0; x < after.width(); ++x)
            if (after.pixel(x, y) != before.pixel(x, y)) {
                ++changed;
                QVERIFY(x >= 100 && y >= 70); // below and right of the point (100, 69)
            }
    QVERIFY(changed > 5);
}

void SurfaceTest::lineUsesForeColor()
{
    fr::Form form(kLayout);
    fr::PictureBox& box = form.pictureBox("Picture1");
    box.Scale(-4, 10, 4, -10);
    box.setForeColor(kRed);
    box.Line(-10, 0, 10, 0); // its ends lie outside: it crosses the whole width
    const QImage image = fr::test::imageOf(box);
    for (int x = 0; x < 146; ++x)
        QVERIFY(isRed(image.pixel(x, 58)));
    QCOMPARE(countRed(image), 146);
    // The position is the end as given, not where the line was cut at the edge.
    QCOMPARE(box.currentX(), 10.0f);
}

void SurfaceTest::clsErasesAndRestartsPrinting()
{
    fr::Form form(kLayout);
    fr::PictureBox& box = form.pictureBox("Picture1");
    const QImage blank = fr::test::imageOf(box);
    box.PSet(300, 300, kRed);
    box.Print("text");
    box.Cls();
    QCOMPARE(fr::test::imageOf(box), blank);
    QCOMPARE(box.currentX(), 0.0f);
    QCOMPARE(box.currentY(), 0.0f);
}

void SurfaceTest::formPrintsAColumn()
{
    fr::Form form(kLayout);
    form.Print(16.0f);
    const float line = form.currentY();
    QVERIFY(line > 0);
    form.Print(21.0f);
    QCOMPARE(form.currentY(), 2 * line);
    QCOMPARE(form.currentX(), 0.0f);
    const QImage image = fr::test::imageOf(form);
    // The position is in twips under the default scale, while the image is read in pixels.
    const int lineInPixels = qRound(line / fr::units::kTwipsPerPixel);
    auto inkIn = [&](int top) {
        int ink = 0;
        for (int y = top; y < top + lineInPixels; ++y)
            for (int x = 0; x < 30; ++x)
                ink += qGray(image.pixel(x, y)) < 100;
        return ink;
    };
    QVERIFY(inkIn(0) > 5);
    QVERIFY(inkIn(lineInPixels) > 5);
}

void SurfaceTest::drawingSurvivesRepaint()
{
    fr::Form form(kLayout);
    form.show();
    QWidget* window = fr::test::windowOf(form);
    QVERIFY(QTest::qWaitForWindowExposed(window));
    fr::PictureBox& box = form.pictureBox("Picture1");
    box.Scale(-4, 10, 4, -10);
    for (int i = -3; i <= 3; ++i)
        box.PSet(i, 0, kRed);
    QWidget* widget = fr::test::widgetOf(box);
    // Hidden, shown, resized: each repaint copies what was drawn.
    window->hide();
    window->show();
    window->resize(window->size() + QSize(40, 40));
    QVERIFY(QTest::qWaitForWindowExposed(window));
    const QImage painted = widget->grab().toImage();
    // Seven points a unit apart lie about 18 pixels from each other, so none overlap.
    QCOMPARE(countRed(painted), 7);
    QVERIFY(isRed(painted.pixel(2 + 73, 2 + 58)));
}

FR_TEST_MAIN(SurfaceTest)
#include "surface_test.moc"
