#include "formruntime/application.h"

#include <QApplication>
#include <QIcon>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <langinfo.h>
#include <string>
#include <strings.h>

#include "core/destroyedwindows.h"
#include "core/events.h"
#include "pictures/decodepool.h"
#include "startup/runtime.h"
#include "startup/threadwaits.h"

namespace fr {
namespace {

// The categories besides the character type, glibc's all.
const char* const kOtherCategories[] = {"LC_COLLATE", "LC_MONETARY", "LC_NUMERIC", "LC_TIME", "LC_MESSAGES", "LC_PAPER", "LC_NAME",
    "LC_ADDRESS", "LC_TELEPHONE", "LC_MEASUREMENT", "LC_IDENTIFICATION"};

// Qt needs a UTF-8 character set. Where the locale has none (no LANG, LANG=C), Qt 6.8 switches to
// one itself and says so in four lines on standard error; Qt 6.4 stays in ASCII. C.UTF-8, which
// every Debian system has, is taken for the character type alone, where Qt reads the locale
// from: the environment. The user's language and formats stay as they are.
void takeUtf8CharacterType()
{
    std::setlocale(LC_ALL, ""); // as Qt takes it
    const char* codeset = nl_langinfo(CODESET);
    if (strcasecmp(codeset, "UTF-8") == 0 || strcasecmp(codeset, "utf8") == 0)
        return;
    if (!std::setlocale(LC_CTYPE, "C.UTF-8"))
        return; // none here: Qt's own way then
    // LC_ALL would stand above LC_CTYPE: what it says goes to each other category instead.
    if (const char* all = std::getenv("LC_ALL"); all && *all) {
        const std::string value(all);
        for (const char* category : kOtherCategories)
            setenv(category, value.c_str(), 1);
        unsetenv("LC_ALL");
    }
    setenv("LC_CTYPE", "C.UTF-8", 1);
}

} // namespace

int runForm(std::string_view programName, const std::function<std::unique_ptr<Form>()>& makeForm)
{
    // The programs take nothing from the command line; Qt gets the program's name alone.
    static std::string name(programName);
    static int argc = 1;
    static char* argv[] = {name.data(), nullptr};
    takeUtf8CharacterType();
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
