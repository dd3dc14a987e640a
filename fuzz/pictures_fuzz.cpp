// Any file where a picture is expected: LoadPicture never crashes and keeps the runtime's
// promises. A picture that loads has a size within the pixel cap; shown at its own size, the
// image takes exactly that size; a stretched image holds exactly its frame's pixels. The form
// is then painted, once as it is and once scaled, so Qt's drawing of the decoded pixels runs.
// A progressive JPEG read for an eighth's terms alone must come out as libjpeg's own decode of
// the whole file at an eighth, pixel for pixel.
// Qt is not instrumented: a fault inside Qt's own code shows only as a crash, never as a report.

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <unistd.h>

#include "eighthcheck.h"
#include "formruntime/form.h"
#include "formruntime/picture.h"
#include "frtest.h"
#include "pictures/decoderprocess.h"

namespace {

constexpr std::int64_t kMaxPixels = std::int64_t(1) << 28;
constexpr int kTwips = 15;
constexpr QSize kFrame(161, 193); // the album's frames, border included
// A small frame, which shows an eighth of any picture from 73 x 73 up: small enough that a
// progressive picture read for an eighth's terms alone fits the fuzzer's longest input. It is
// given pictures of up to kSmallFramePicture a side, whose eighth scales into it in no time
// (under the fuzzer's instrumentation, scaling a large picture's eighth takes seconds).
constexpr QSize kSmallFrame(12, 12);
constexpr int kSmallFramePicture = 1024;

// Stretched, bordered frames, one as the album has, and an image at the picture's own size.
const fr::Layout kLayout = {
    {"Form1", fr::Kind::Form, "Form1", 0, 0, 400 * kTwips, 300 * kTwips, {}, {}, -1},
    {"Frame", fr::Kind::Image, "", 8 * kTwips, 8 * kTwips, kFrame.width() * kTwips, kFrame.height() * kTwips, {},
        {.borderStyle = fr::BorderStyle::FixedSingle, .stretch = true}, -1},
    {"Own", fr::Kind::Image, "", 180 * kTwips, 8 * kTwips, 30 * kTwips, 30 * kTwips, {}, {.borderStyle = fr::BorderStyle::None}, -1},
    {"Small", fr::Kind::Image, "", 220 * kTwips, 8 * kTwips, kSmallFrame.width() * kTwips, kSmallFrame.height() * kTwips, {},
        {.borderStyle = fr::BorderStyle::FixedSingle, .stretch = true}, -1},
};

struct Harness {
    QTemporaryDir scratch;
    std::string file;
    std::unique_ptr<fr::Form> form;
};

Harness* g_harness = nullptr;
std::FILE* g_report = stderr; // the real standard error, which -close_fd_mask=2 leaves open

[[noreturn]] void broken(const char* what, int a, int b, int c, int d)
{
    std::fprintf(g_report, "broken promise: %s (%d, %d against %d, %d)\n", what, a, b, c, d);
    std::fflush(g_report);
    std::abort();
}

// Qt reads a color table with no bounds check, so an index past the table is a fault even
// where the read happens to land in mapped memory.
void checkIndices(const QImage& image)
{
    if (image.colorCount() == 0 || image.colorCount() >= 256)
        return;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelIndex(x, y) >= image.colorCount())
                broken("every shown index lies within the color table", x, y, image.pixelIndex(x, y), image.colorCount());
}

// Where libjpeg's whole decode stays within the fuzzer's memory: its buffer of every coefficient.
constexpr std::int64_t kMaxComparedPixels = std::int64_t(1) << 22;

void checkEighth(const QByteArray& bytes)
{
    const fr::test::EighthCheck check = fr::test::checkEighth(bytes, kMaxComparedPixels);
    if (!check.difference.isEmpty()) {
        std::fprintf(g_report, "broken promise: a picture read for an eighth is libjpeg's own (%s)\n", qPrintable(check.difference));
        std::fflush(g_report);
        std::abort();
    }
}

void paint(QWidget* window)
{
    QImage plain(window->size(), QImage::Format_ARGB32_Premultiplied);
    plain.fill(Qt::white);
    window->render(&plain);
    QImage scaled(window->size() * 3 / 4, QImage::Format_RGB32);
    scaled.fill(Qt::white);
    QPainter painter(&scaled);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.scale(0.75, 0.75);
    window->render(&painter);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // Runs before libFuzzer closes standard error, so a broken promise is still told.
    if (std::FILE* report = fdopen(dup(STDERR_FILENO), "w"))
        g_report = report;
    fr::test::useOffscreenPlatform();
    static int argc = 1;
    static char name[] = "pictures_fuzz";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv); // lives until the process ends, as the form does
    fr::test::startRuntime();
    // The decoders in this process, where the sanitizers see them.
    fr::setDecodePlace(fr::DecodePlace::InProcess);
    g_harness = new Harness;
    if (!g_harness->scratch.isValid())
        std::abort();
    g_harness->file = g_harness->scratch.filePath("picture").toStdString();
    g_harness->form = std::make_unique<fr::Form>(kLayout);
    g_harness->form->show();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    {
        QFile f(QString::fromStdString(g_harness->file));
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)
            || f.write(reinterpret_cast<const char*>(data), qint64(size)) != qint64(size))
            std::abort();
    }
    fr::Form& form = *g_harness->form;
    fr::Image& frame = form.image("Frame");
    fr::Image& own = form.image("Own");
    fr::Image& small = form.image("Small");

    checkEighth(QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size)));
    const fr::Picture picture = fr::LoadPicture(g_harness->file);
    if (!picture.isNone()) {
        const int w = picture.width(), h = picture.height();
        if (w <= 0 || h <= 0 || std::int64_t(w) * h > kMaxPixels)
            broken("a loaded picture's size lies within the pixel cap", w, h, 0, 0);
    }

    frame.setPicture(picture);
    own.setPicture(picture);
    if (picture.width() <= kSmallFramePicture && picture.height() <= kSmallFramePicture)
        small.setPicture(picture);
    if (!fr::test::waitForPictures())
        broken("the pictures arrive", 0, 0, 0, 0);

    for (const auto& [image, outline] : {std::pair{&frame, kFrame}, std::pair{&small, kSmallFrame}}) {
        const QImage framed = fr::test::shownImage(*image);
        if (!framed.isNull() && framed.size() != outline - QSize(2, 2))
            broken("a stretched image shows exactly its frame's pixels", framed.width(), framed.height(), outline.width() - 2,
                outline.height() - 2);
        if (image->width() != outline.width() || image->height() != outline.height())
            broken("a stretched image keeps its frame's size", image->width(), image->height(), outline.width(), outline.height());
        checkIndices(framed);
    }
    if (!own.picture().isNone()) {
        const QImage shown = fr::test::shownImage(own);
        checkIndices(shown);
        if (own.width() != picture.width() || own.height() != picture.height())
            broken("an own-size image takes the picture's size", own.width(), own.height(), picture.width(), picture.height());
        if (shown.size() != QSize(picture.width(), picture.height()))
            broken("an own-size image shows the picture's pixels", shown.width(), shown.height(), picture.width(), picture.height());
    }
    paint(fr::test::windowOf(form));

    // The next input starts from empty frames.
    frame.setPicture(fr::Picture());
    own.setPicture(fr::Picture());
    small.setPicture(fr::Picture());
    fr::test::waitForPictures();
    return 0;
}
