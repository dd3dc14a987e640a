// The cost of one "график" click against the same drawing made directly with QPainter on a
// QImage, and the cost of repainting the window after 1,000 clicks against after one.
// The two sides of each figure take turns in rounds within this one run; medians over the rounds.
//   bench_parabola [ROUNDS]

#include <QApplication>
#include <QElapsedTimer>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <frtest.h>
#include <vector>

#include "benchsupport.h"
#include "form1.h"

namespace {

// The default 15 rounds make 15 x 50 = 750 clicks; main adds the other 250 before the repaint
// figures.
constexpr int kClicksPerRound = 50;
constexpr int kRepaintsPerRound = 100;

// One click's drawing written straight in QPainter: the scale (-4, 10)-(4, -10), both axes,
// 30 marks with their numbers, 801 red points.
class DirectPlot {
public:
    // The background is painted once, here; draw adds to the same image each time, so later draws
    // go over earlier ones.
    explicit DirectPlot(QSize size) : m_image(size, QImage::Format_RGB32), m_font(QApplication::font())
    {
        m_image.fill(QApplication::palette().color(QPalette::Button));
        m_font.setStyleStrategy(QFont::NoAntialias);
    }

    void draw(double a, double b, double c)
    {
        QPainter p(&m_image);
        p.setFont(m_font);
        const QFontMetrics fm(m_font);
        const double w = m_image.width(), h = m_image.height();
        // Maps plot units to pixels, with y pointing up. In a 400 x 300 image, (1, 0) becomes (5 x
        // 400 / 8, 10 x 300 / 20) = (250, 150).
        auto at = [&](double x, double y) { return QPoint(int((x + 4) * w / 8), int((10 - y) * h / 20)); };
        p.setPen(Qt::black);
        p.drawLine(at(-10, 0), at(10, 0));
        for (int i = -4; i <= 4; ++i) {
            p.drawPoint(at(i, 0));
            // drawText takes the baseline, so the ascent is added to hang the number below its
            // mark.
            p.drawText(at(i, 0) + QPoint(0, fm.ascent()), QString::number(i));
        }
        p.drawLine(at(0, 10), at(0, -10));
        for (int i = -10; i <= 10; ++i) {
            p.drawPoint(at(0, i));
            p.drawText(at(0, i) + QPoint(0, fm.ascent()), QString::number(i));
        }
        p.setPen(Qt::red);
        for (double x = -4; x <= 4; x += 0.01)
            p.drawPoint(at(float(x), float(a * x * x + b * x + c)));
    }

private:
    QImage m_image;
    QFont m_font;
};

// Times all the calls together, so that the clock's own cost is spread over them, and gives
// nanoseconds per call.
template <class F>
double nsPer(int times, F f)
{
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < times; ++i)
        f();
    return double(t.nsecsElapsed()) / times;
}

} // namespace

int main(int argc, char** argv)
{
    // Has to happen before QApplication is built, and steps in only when neither variable is set.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    const int rounds = argc > 1 ? std::max(3, std::atoi(argv[1])) : 15;
    // Qt sees only the program's name, not ROUNDS. QApplication keeps a reference to this int, so
    // it must outlive app.
    int qtArgc = 1;
    QApplication app(qtArgc, argv);

    // Two windows side by side, neither covering the other: one plotted once, one 1,000 times.
    Form1 once, many;
    int left = 0;
    for (Form1* form : {&once, &many}) {
        form->textBox("Text1").setText("1");
        form->textBox("Text2").setText("-3");
        form->textBox("Text3").setText("2");
        form->show();
        fr::test::windowOf(*form)->move(left, 0);
        left += fr::test::windowOf(*form)->frameGeometry().width() + 20;
    }
    once.button("Command2").click();
    fr::CommandButton& plot = many.button("Command2");
    QWidget* box = fr::test::widgetOf(many.pictureBox("Picture1"));
    // contentsRect leaves out the box's frame, so both sides draw to an area of the same size.
    DirectPlot direct(box->contentsRect().size());

    std::vector<double> ours, theirs, ratios;
    int clicks = 0;
    for (int r = 0; r < rounds; ++r) {
        const double o = nsPer(kClicksPerRound, [&] { plot.click(); });
        const double d = nsPer(kClicksPerRound, [&] { direct.draw(1, -3, 2); });
        clicks += kClicksPerRound;
        ours.push_back(o);
        theirs.push_back(d);
        // Each ratio pairs two timings taken back to back, so a slow spell tends to hit both; the
        // median of these need not equal the ratio of the two medians.
        ratios.push_back(o / d);
    }
    // Past 20 rounds there are already more than 1,000 clicks and nothing is added; the count
    // printed is the real one, such as 1,500 for 30 rounds.
    for (; clicks < 1000; ++clicks)
        plot.click();
    // Deals with updates the clicks may have left queued, so that they do not fall into the
    // repaint timings.
    QApplication::processEvents();

    // Appends to one and thousand and returns the median of the per-round ratios. repaint() paints
    // before it returns, unlike update(), so the time covers the painting.
    auto repaintRatios = [&](auto widgetOf, std::vector<double>* one, std::vector<double>* thousand) {
        std::vector<double> r;
        for (int i = 0; i < rounds; ++i) {
            QWidget* a = widgetOf(once);
            QWidget* b = widgetOf(many);
            one->push_back(nsPer(kRepaintsPerRound, [&] { a->repaint(); }));
            thousand->push_back(nsPer(kRepaintsPerRound, [&] { b->repaint(); }));
            r.push_back(thousand->back() / one->back());
        }
        return bench::median(r);
    };
    std::vector<double> windowOne, windowMany, boxOne, boxMany;
    const double windowRatio = repaintRatios([](Form1& f) { return fr::test::windowOf(f); }, &windowOne, &windowMany);
    const double boxRatio = repaintRatios([](Form1& f) { return fr::test::widgetOf(f.pictureBox("Picture1")); }, &boxOne, &boxMany);

    std::printf("parabola plot, medians of %d rounds (platform %s)\n", rounds, qPrintable(QGuiApplication::platformName()));
    // The target is only printed: a higher ratio leaves the exit status at 0.
    std::printf("  one click: Form1 %.1f us, direct QPainter %.1f us, ratio %.2f (target <= 2)\n", bench::median(ours) / 1e3,
        bench::median(theirs) / 1e3, bench::median(ratios));
    std::printf("  window repaint: after 1 click %.1f us, after %d clicks %.1f us, ratio %.2f (target <= 1.2)\n",
        bench::median(windowOne) / 1e3, clicks, bench::median(windowMany) / 1e3, windowRatio);
    std::printf("  picture box repaint: after 1 click %.1f us, after %d clicks %.1f us, ratio %.2f (target <= 1.2)\n",
        bench::median(boxOne) / 1e3, clicks, bench::median(boxMany) / 1e3, boxRatio);
    return 0;
}
