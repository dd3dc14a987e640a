#include "formruntime/application.h"

#include <QApplication>
#include <exception>
#include <iostream>
#include <string>

#include "accessibility.h"
#include "events.h"
#include "fonts.h"
#include "pictures/decodepool.h"
#include "runtime.h"

namespace fr {

void initRuntime()
{
    static bool done = false;
    if (done)
        return;
    if (!qApp)
        throw std::logic_error("a form needs the application to be running");
    done = true;
    QAccessible::installFactory(accessibleFactory);
    QApplication::setFont(makeFont(Font{}));
}

int runForm(std::string_view programName, const std::function<std::unique_ptr<Form>()>& makeForm)
{
    // The programs take nothing from the command line; Qt gets the program's name alone.
    static std::string name(programName);
    static int argc = 1;
    static char* argv[] = {name.data(), nullptr};
    QApplication app(argc, argv);
    QApplication::setApplicationName(QString::fromStdString(name));
    // Decodes still running end before the window and the application go, on every way out.
    struct EndDecodes {
        ~EndDecodes() { shutdownDecodePool(); }
    } endDecodes;
    try {
        initRuntime();
        std::unique_ptr<Form> form = makeForm();
        form->show();
        if (events::endRequested())
            return 0;
        return QApplication::exec();
    } catch (const std::exception& e) {
        std::cerr << name << ": " << e.what() << '\n';
        return 1;
    }
}

void End() { events::requestEnd(); }

} // namespace fr
