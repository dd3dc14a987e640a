/*
 * Supplies Rnd from a Mersenne Twister or, while a script is set, from its values in order. Both
 * live in the runtime's state, so a first use before start-up initialises the runtime and needs
 * the application.
 */
#include "formruntime/random.h"

#include <chrono>
#include <cmath>
#include <deque>
#include <random>
#include <stdexcept>

#include "core/runtimestate.h"
#include "values/randomsource.h"

namespace fr {
namespace {

std::mt19937& generator() { return runtimeState().random.generator; }
std::deque<float>& script() { return runtimeState().random.script; }
bool& scripted() { return runtimeState().random.scripted; }

} // namespace

void Randomize()
{
    const auto now = std::chrono::high_resolution_clock::now().time_since_epoch().count();
    // The seed keeps 32 bits, so the clock's upper half is folded into the lower.
    generator().seed(static_cast<std::mt19937::result_type>(now ^ (now >> 32)));
}

float Rnd()
{
    // A used-up script throws and does not fall back to the generator.
    if (scripted()) {
        if (script().empty())
            throw std::logic_error("the scripted random sequence has run out");
        const float r = script().front();
        script().pop_front();
        return r;
    }
    // 24 random bits over 2^24: every value is exact in single precision and below 1.
    return static_cast<float>(generator()() >> 8) * (1.0f / 16777216.0f);
}

void scriptRnd(std::vector<float> values)
{
    // Checked before anything changes, so a refused script leaves the current one in place. The
    // negated test refuses NaN too.
    for (float v : values) {
        if (!(v >= 0.0f && v < 1.0f))
            throw std::invalid_argument("a scripted Rnd value lies outside [0, 1)");
    }
    scripted() = !values.empty();
    script().assign(values.begin(), values.end());
}

std::size_t scriptedRndLeft() { return script().size(); }

} // namespace fr
