#include "formruntime/application.h"

#include <QApplication>
#include <QIcon>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <string>

#include "core/destroyedwindows.h"
#include "core/events.h"
#include "pictures/decodepool.h"
#include "startup/runtime.h"
#include "startup/threadwaits.h"

namespace fr {

int runForm(std::string_view programName, const std::function<std::unique_ptr<Form>()>& makeForm)
{
    // The programs take nothing from the command line; Qt gets the program's name alone.
    static std::string name(programName);
    static int argc = 1;
    static char* argv[] = {name.data(), nullptr};
    QApplication app(argc, argv);
    if (!displayIsRead()) {
        std::cerr << name << ": cannot show a window: no thread could be started to read the display (a process limit?)\n";
        return 1;
    }
    // One name for all that tells the program apart: argv[0] and the application name make the
    // X11 class, the desktop file name the Wayland app id, and the install names its desktop
    // entry and icon so. The icon is built into the program, so a build that is not installed
    // shows it too.
    const QString qName = QString::fromStdString(name);
    QApplication::setApplicationName(qName);
    QGuiApplication::setDesktopFileName(qName);
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/formruntime/icons/%1.svg").arg(qName)));
    DestroyedWindows::watch();
    // Decodes still running end before the application goes, on every way out.
    struct EndDecodes {
        ~EndDecodes() { shutdownDecodePool(); }
    } endDecodes;
    try {
        initRuntime();
        std::unique_ptr<Form> form = makeForm();
        form->show();
        if (events::endRequested())
            return 0;
        const int code = QApplication::exec();
        // Qt 6.4's Wayland client now and then hangs for ever while it disconnects (its event
        // thread waits for a read that never comes). The program is done with its window by
        // now, so it ends without that disconnect.
        if (QGuiApplication::platformName().startsWith(QLatin1String("wayland"))) {
            form.reset();
            shutdownDecodePool();
            std::cout.flush();
            std::fflush(nullptr);
            std::_Exit(code);
        }
        return code;
    } catch (const std::exception& e) {
        std::cerr << name << ": " << e.what() << '\n';
        return 1;
    }
}

void End() { events::requestEnd(); }

} // namespace fr
