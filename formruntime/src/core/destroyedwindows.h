#pragma once
#include <QAbstractNativeEventFilter>

namespace fr {

// Another X client may destroy a window the program shows (xdotool windowclose, a tool that
// kills windows). Qt then only loses the window, and the program would run on with nothing on
// the screen; instead the window is closed as a window manager's close would close it, and the
// program ends the same way.
class DestroyedWindows : public QAbstractNativeEventFilter {
public:
    static void watch(); // from now on, for the application that runs the form
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;
};

} // namespace fr
