#include "pictures/readermessages.h"

#include <QBuffer>
#include <QImageReader>
#include <QtGlobal>
#include <cstdarg>
#include <cstdio>
#include <dlfcn.h>
#include <link.h>
#include <mutex>

namespace fr {

namespace {

thread_local ReaderMessages* t_current = nullptr;
QtMessageHandler g_previous = nullptr;

// libtiff's handler type, as tiffio.h declares TIFFErrorHandler.
using TiffHandler = void (*)(const char* module, const char* format, va_list args);
using TiffSetHandler = TiffHandler (*)(TiffHandler);

} // namespace

struct ReaderMessageSink {
    // The last error stands for the failure (libtiff's come as a chain that ends in its summary);
    // where there is none, the last warning.
    static void hold(const QString& message, bool error) { (error ? t_current->m_error : t_current->m_warning) = message.trimmed(); }

    static void onQtMessage(QtMsgType type, const QMessageLogContext& context, const QString& message)
    {
        if (t_current) {
            // Qt 6.8's TIFF reader passes libtiff's text on through a debug stream, which quotes it.
            const bool quoted = message.size() >= 2 && message.startsWith('"') && message.endsWith('"') && message.count('"') == 2;
            hold(quoted ? message.mid(1, message.size() - 2) : message, type == QtCriticalMsg || type == QtFatalMsg);
            return;
        }
        if (g_previous)
            g_previous(type, context, message);
    }

    static void onTiff(
        bool error, const char* module, const char* format, va_list args) // NOLINT(bugprone-easily-swappable-parameters): libtiff's
    {
        char text[512];
        std::vsnprintf(text, sizeof text, format, args);
        const QString message = module ? QStringLiteral("%1: %2").arg(QString::fromLocal8Bit(module), QString::fromLocal8Bit(text))
                                       : QString::fromLocal8Bit(text);
        if (t_current)
            hold(message, error);
        else
            std::fprintf(stderr, "%s\n", qPrintable(message)); // as libtiff itself would
    }
    static void onTiffWarning(const char* module, const char* format, va_list args) { onTiff(false, module, format, args); }
    static void onTiffError(const char* module, const char* format, va_list args) { onTiff(true, module, format, args); }
};

namespace {

int findTiff(dl_phdr_info* info, size_t, void* found)
{
    const QByteArray name(info->dlpi_name);
    if (name.mid(name.lastIndexOf('/') + 1).startsWith("libtiff.so")) {
        *static_cast<QByteArray*>(found) = name;
        return 1;
    }
    return 0;
}

// libtiff comes with Qt's TIFF reader, so that is loaded first (by asking it whether it reads
// a TIFF's first bytes, which calls nothing in libtiff); the library it brought is then found
// among those loaded, and kept loaded, so that its handlers stay ours.
void quietTiff()
{
    QByteArray head("II*\0", 4);
    QBuffer buffer(&head);
    buffer.open(QIODevice::ReadOnly);
    QImageReader(&buffer, "tiff").canRead();
    QByteArray path;
    dl_iterate_phdr(findTiff, &path);
    void* tiff = path.isEmpty() ? nullptr : dlopen(path.constData(), RTLD_NOW | RTLD_NOLOAD);
    if (!tiff)
        return;
    if (auto set = reinterpret_cast<TiffSetHandler>(dlsym(tiff, "TIFFSetWarningHandler")))
        set(ReaderMessageSink::onTiffWarning);
    if (auto set = reinterpret_cast<TiffSetHandler>(dlsym(tiff, "TIFFSetErrorHandler")))
        set(ReaderMessageSink::onTiffError);
}

} // namespace

ReaderMessages::ReaderMessages(const QByteArray& qtFormat) : m_outer(t_current)
{
    static std::once_flag qt, tiff;
    std::call_once(qt, [] { g_previous = qInstallMessageHandler(ReaderMessageSink::onQtMessage); });
    if (qtFormat == "tiff")
        std::call_once(tiff, quietTiff);
    t_current = this;
}

ReaderMessages::~ReaderMessages() { t_current = m_outer; }

QString ReaderMessages::explained(const QString& reason) const
{
    const QString& held = m_error.isEmpty() ? m_warning : m_error;
    return held.isEmpty() ? reason : QStringLiteral("%1 (%2)").arg(reason, held);
}

} // namespace fr
