/*
 * Installs accessibility and the default font once; a call that throws for want of an application
 * can be repeated later.
 */
#include "runtime.h"

#include <QApplication>
#include <stdexcept>

#include "accessibility.h"
#include "fonts.h"

namespace fr {

void initRuntime()
{
    static bool done = false;
    if (done)
        return;
    if (!qApp)
        throw std::logic_error("a form needs the application to be running");
    done = true;
    installAccessibility();
    QApplication::setFont(makeFont(Font{}));
}

} // namespace fr
