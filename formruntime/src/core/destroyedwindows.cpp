#include "core/destroyedwindows.h"

#include <QApplication>
#include <QWidget>
#include <QtEndian>

#include "core/runtimestate.h"

namespace fr {

namespace {

// The X protocol's DestroyNotify, as xcb hands it on: the event code in the first byte (its top
// bit marks a sent event), the destroyed window at byte 8, in the machine's byte order.
constexpr uchar kDestroyNotify = 17;
constexpr int kWindowAt = 8;

} // namespace

void DestroyedWindows::watch() { qApp->installNativeEventFilter(&runtimeState().destroyedWindows); }

bool DestroyedWindows::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*)
{
    if (eventType != "xcb_generic_event_t")
        return false;
    const auto* bytes = static_cast<const uchar*>(message);
    if ((bytes[0] & 0x7F) != kDestroyNotify)
        return false;
    const quint32 window = qFromUnaligned<quint32>(bytes + kWindowAt);
    for (QWidget* w : QApplication::topLevelWidgets()) {
        // Only the program's own windows: Qt destroys the native windows of its tooltips itself
        // as it shows them, and the event cannot tell who destroyed a window. internalWinId: only
        // a window that exists; asking winId would make one.
        if (w->windowType() == Qt::Window && w->isVisible() && quint32(w->internalWinId()) == window)
            QMetaObject::invokeMethod(w, &QWidget::close, Qt::QueuedConnection); // after Qt has seen the event itself
    }
    return false;
}

} // namespace fr
