#include <frtest.h>

#include <cmath>
#include <functional>

#include "form1.h"

// "график" judged on the picture box's retained image: where the red points and the axes are.
class PlotTest : public QObject {
    Q_OBJECT

private:
    // Where the curve point nearest the middle lies after 400 steps of 0.01 from -4.
    static constexpr double kMiddleX = -4.099151573733195e-14;

    static QImage plot(Form1& form, const QStringList& coefficients)
    {
        form.textBox("Text1").setText(coefficients[0].toStdString());
        form.textBox("Text2").setText(coefficients[1].toStdString());
        form.textBox("Text3").setText(coefficients[2].toStdString());
        form.button("Command2").click();
        return fr::test::imageOf(form.pictureBox("Picture1"));
    }

    static QSize area(Form1& form) { return fr::test::widgetOf(form.pictureBox("Picture1"))->contentsRect().size(); }

    // (-4, 10) is the top-left corner of the area, (4, -10) its bottom-right corner.
    static double column(QSize area, double x) { return (x + 4) / 8 * area.width(); }
    static double row(QSize area, double y) { return (10 - y) / 20 * area.height(); }
    static int whole(double v, int size) { return std::min(size - 1, int(std::floor(v))); }

    static bool isRed(QRgb p) { return qRed(p) > 200 && qGreen(p) < 60 && qBlue(p) < 60; }
    static bool isInk(QRgb p) { return qGray(p) < 80; }

    static QList<QPoint> redPixels(const QImage& image, QSize area)
    {
        QList<QPoint> red;
        for (int y = 0; y < area.height(); ++y)
            for (int x = 0; x < area.width(); ++x)
                if (isRed(image.pixel(x, y)))
                    red << QPoint(x, y);
        return red;
    }

    // Every red pixel lies on the curve within a pixel; every column whose part of the curve is
    // well inside the area has red, and no column whose part lies wholly above or below it.
    static void checkCurve(const QImage& image, QSize area, const std::function<double(double)>& f)
    {
        for (int c = 0; c < area.width(); ++c) {
            double lo = 1e300, hi = -1e300;
            for (double d = -0.5; d <= 0.5; d += 0.125) {
                const double y = f(-4 + (c + 0.5 + d) * 8 / area.width());
                lo = std::min(lo, row(area, y));
                hi = std::max(hi, row(area, y));
            }
            bool any = false;
            for (int r = 0; r < area.height(); ++r) {
                if (!isRed(image.pixel(c, r)))
                    continue;
                any = true;
                QVERIFY2(r >= lo - 1 && r <= hi + 1, qPrintable(QString("red off the curve at (%1, %2)").arg(c).arg(r)));
            }
            if (lo > 1 && hi < area.height() - 2)
                QVERIFY2(any, qPrintable(QString("no point in column %1").arg(c)));
            if (hi < -1 || lo > area.height())
                QVERIFY2(!any, qPrintable(QString("red in column %1 out of the area").arg(c)));
        }
    }

private slots:
    void curve_data()
    {
        QTest::addColumn<QStringList>("coefficients");
        QTest::addColumn<double>("a");
        QTest::addColumn<double>("b");
        QTest::addColumn<double>("c");
        QTest::addColumn<int>("visibleColumns");
        // visibleColumns: how many columns show red, out of 309.
        QTest::newRow("all empty: along the x axis") << QStringList{"", "", ""} << 0.0 << 0.0 << 0.0 << 309;
        QTest::newRow("diagonal") << QStringList{"0", "1", "0"} << 0.0 << 1.0 << 0.0 << 309;
        QTest::newRow("x², edges above the area") << QStringList{"1", "0", "0"} << 1.0 << 0.0 << 0.0 << 245;
        QTest::newRow("-x² + 20, middle above the area") << QStringList{"-1", "0", "20"} << -1.0 << 0.0 << 20.0 << 64;
    }

    void curve()
    {
        QFETCH(QStringList, coefficients);
        QFETCH(double, a);
        QFETCH(double, b);
        QFETCH(double, c);
        QFETCH(int, visibleColumns);
        Form1 form;
        const QSize size = area(form);
        QCOMPARE(size, QSize(309, 397));
        const QImage image = plot(form, coefficients);
        checkCurve(image, size, [=](double x) { return a * x * x + b * x + c; });
        QSet<int> columns;
        for (const QPoint& p : redPixels(image, size))
            columns << p.x();
        QVERIFY2(std::abs(columns.size() - visibleColumns) <= 2, qPrintable(QString::number(columns.size())));
    }

    // Curves so steep that a single point is in view show where the stepping of x puts it:
    // the first at -4, the middle one just left of 0, the last at 3.999999999999918 (4 in
    // single precision), and none beyond it.
    void singlePoint_data()
    {
        QTest::addColumn<QStringList>("coefficients");
        QTest::addColumn<double>("x");
        QTest::addColumn<double>("y");
        QTest::newRow("first point") << QStringList{"0", "1e14", "4e14"} << -4.0 << 0.0;
        QTest::newRow("middle point") << QStringList{"0", "1e14", "0"} << kMiddleX << -4.099151573733195;
        QTest::newRow("last point") << QStringList{"0", "1e14", "-4e14"} << 4.0 << -8.1875;
        // y of the outer points exceeds the single range; they are left out, the rest drawn.
        const double c = -(1e38 * std::pow(kMiddleX, 2));
        QTest::newRow("beyond single range skipped") << QStringList{"1e38", "0", QString::number(c, 'g', 17)} << kMiddleX << 0.0;
    }

    void singlePoint()
    {
        QFETCH(QStringList, coefficients);
        QFETCH(double, x);
        QFETCH(double, y);
        Form1 form;
        const QSize size = area(form);
        const QList<QPoint> red = redPixels(plot(form, coefficients), size);
        QCOMPARE(QString::fromStdString(fr::test::lastHandlerError()), QString());
        QCOMPARE(red.size(), 1);
        QCOMPARE(red[0], QPoint(whole(column(size, x), size.width()), whole(row(size, y), size.height())));
    }

    // With no curve in view the axes, 30 marks and their numbers remain, the same whatever
    // put the curve out of view.
    void axesAndMarks()
    {
        Form1 form;
        const QSize size = area(form);
        const QImage axes = plot(form, {"0", "0", "100"});
        QVERIFY(redPixels(axes, size).isEmpty());
        const int xAxis = whole(row(size, 0), size.height());
        const int yAxis = whole(column(size, 0), size.width());
        for (int c = 0; c < size.width(); ++c)
            QVERIFY2(isInk(axes.pixel(c, xAxis)), qPrintable(QString::number(c)));
        for (int r = 0; r < size.height(); ++r)
            QVERIFY2(isInk(axes.pixel(yAxis, r)), qPrintable(QString::number(r)));
        QCOMPARE(QPoint(xAxis, yAxis), QPoint(198, 154));

        // Each mark's number is printed below and right of it, off the axes.
        auto inkBelowRight = [&](double x, double y) {
            const int c0 = whole(column(size, x), size.width()) + 2, r0 = whole(row(size, y), size.height()) + 2;
            int ink = 0;
            for (int r = r0; r < std::min(size.height(), r0 + 10); ++r)
                for (int c = c0; c < std::min(size.width(), c0 + 8); ++c)
                    ink += isInk(axes.pixel(c, r));
            return ink;
        };
        for (int i = -4; i <= 3; ++i)
            QVERIFY2(inkBelowRight(i, 0) > 3, qPrintable(QString("x mark %1").arg(i)));
        for (int i = -9; i <= 10; ++i)
            QVERIFY2(inkBelowRight(0, i) > 3, qPrintable(QString("y mark %1").arg(i)));
        // Between marks the axis stands alone.
        QCOMPARE(inkBelowRight(0.5, 0), 0);

        for (const QStringList& outOfView : {QStringList{"1e38", "0", "0"}, QStringList{"1e400", "1", "1"}, QStringList{"0", "0", "-1e400"}}) {
            Form1 other;
            QCOMPARE(plot(other, outOfView), axes);
            QCOMPARE(QString::fromStdString(fr::test::lastHandlerError()), QString());
        }
    }

    void clicksPileUp()
    {
        Form1 form;
        const QSize size = area(form);
        const QImage once = plot(form, {"0", "1", "0"});
        QCOMPARE(plot(form, {"0", "1", "0"}), once);

        const QImage both = plot(form, {"0", "-1", "0"});
        for (double x : {-3.5, -2.0, 1.0, 3.0}) {
            const int c = whole(column(size, x), size.width());
            bool rising = false, falling = false;
            for (int d = -1; d <= 1; ++d) {
                rising |= isRed(both.pixel(c, whole(row(size, x), size.height()) + d));
                falling |= isRed(both.pixel(c, whole(row(size, -x), size.height()) + d));
            }
            QVERIFY2(rising && falling, qPrintable(QString::number(x)));
        }
        // Everything the first click drew is still there.
        for (int r = 0; r < size.height(); ++r)
            for (int c = 0; c < size.width(); ++c)
                if (once.pixel(c, r) != both.pixel(c, r))
                    QVERIFY2(isRed(both.pixel(c, r)), qPrintable(QString("(%1, %2) changed").arg(c).arg(r)));
    }

    // The drawing and the labels belong to their own buttons.
    void buttonsKeepToTheirOwn()
    {
        Form1 form;
        form.textBox("Text1").setText("1");
        form.textBox("Text2").setText("-3");
        form.textBox("Text3").setText("2");
        form.button("Command1").click();
        const QImage plotted = plot(form, {"1", "-3", "2"});
        QCOMPARE(form.label("Label1").caption(), std::string("2"));
        QCOMPARE(form.label("Label2").caption(), std::string("1"));
        form.button("Command1").click();
        QCOMPARE(fr::test::imageOf(form.pictureBox("Picture1")), plotted);
    }

    // The picture box shows its retained drawing whenever it is painted, after being hidden too.
    void drawingSurvivesHiding()
    {
        Form1 form;
        form.show();
        QWidget* window = fr::test::windowOf(form);
        QVERIFY(QTest::qWaitForWindowExposed(window));
        const QImage drawn = plot(form, {"1", "0", "-5"});
        window->hide();
        window->showMinimized();
        window->showNormal();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QWidget* box = fr::test::widgetOf(form.pictureBox("Picture1"));
        const QRect inner = box->contentsRect();
        const QImage shown = box->grab(inner).toImage().convertToFormat(QImage::Format_RGB32);
        QCOMPARE(shown, drawn.copy(QRect(QPoint(0, 0), inner.size())));
    }
};

FR_TEST_MAIN(PlotTest)
#include "plot_test.moc"
