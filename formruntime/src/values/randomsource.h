#pragma once
#include <cstddef>
#include <vector>

namespace fr {

// Tests replace the generator with a scripted sequence of Rnd results; an empty one restores it.
void scriptRnd(std::vector<float> values);
std::size_t scriptedRndLeft(); // values not yet taken

} // namespace fr
