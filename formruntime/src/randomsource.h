#pragma once
#include <vector>

namespace fr {

// Tests replace the generator with a scripted sequence of Rnd results; an empty one restores it.
void scriptRandom(std::vector<float> values);

} // namespace fr
