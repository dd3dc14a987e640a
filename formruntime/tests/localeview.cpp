// runtime_localeview: a program started as every program starts, which prints the locale it runs
// in as its Load sees it and ends: the C library's categories and Qt's system locale, one a
// line, NAME=VALUE. For startup_test, which starts it in the locales of a user.

#include <QLocale>
#include <clocale>
#include <cstdio>
#include <langinfo.h>

#include "formruntime/application.h"

namespace {

const fr::Layout kLayout = {
    {"Form1", fr::Kind::Form, "Form1", 60, 345, 3000, 2000, {}, {}, -1},
};

} // namespace

int main()
{
    return fr::runForm("localeview", [] {
        auto form = std::make_unique<fr::Form>(kLayout);
        form->onLoad = [] {
            std::printf("CODESET=%s\n", nl_langinfo(CODESET));
            std::printf("LC_CTYPE=%s\n", std::setlocale(LC_CTYPE, nullptr));
            std::printf("LC_NUMERIC=%s\n", std::setlocale(LC_NUMERIC, nullptr));
            std::printf("LC_MESSAGES=%s\n", std::setlocale(LC_MESSAGES, nullptr));
            std::printf("QLocale=%s\n", qPrintable(QLocale::system().name()));
            fr::End();
        };
        return form;
    });
}
