// Any file read as a JPEG shown at an eighth: where the eighth-scale reading of a progressive
// file serves, its pixels are exactly those of libjpeg's own decode of the whole file at an
// eighth, and libjpeg finds nothing damaged in it; elsewhere the decode goes libjpeg's own way.
// No window: the decoder alone, many times faster than the picture fuzzer's whole path.

#include <QByteArray>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

#include "eighthcheck.h"

namespace {

std::FILE* g_report = stderr; // the real standard error, which -close_fd_mask=2 leaves open

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    if (std::FILE* report = fdopen(dup(STDERR_FILENO), "w"))
        g_report = report;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const fr::test::EighthCheck check =
        fr::test::checkEighth(QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size)));
    if (!check.difference.isEmpty()) {
        std::fprintf(g_report, "broken promise: an eighth is libjpeg's own (%s)\n", qPrintable(check.difference));
        std::fflush(g_report);
        std::abort();
    }
    return 0;
}
