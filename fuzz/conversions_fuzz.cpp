// Val on any text never crashes, and every finite number comes back from its text form:
// Val(plainText(x)) shows the same 15 significant digits as x.

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "formruntime/conversions.h"

namespace {

void checkRoundTrip(double x)
{
    if (!std::isfinite(x))
        return;
    const std::string shown = fr::plainText(x);
    const double back = fr::Val(shown);
    if (fr::plainText(back) != shown) {
        std::fprintf(stderr, "round trip lost %.17g: \"%s\" read back as %.17g\n", x, shown.c_str(), back);
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const double x = fr::Val(text);
    checkRoundTrip(x);
    (void)fr::plainText(static_cast<float>(x));
    if (size >= sizeof(double)) {
        double raw;
        std::memcpy(&raw, data, sizeof raw);
        checkRoundTrip(raw);
    }
    return 0;
}
