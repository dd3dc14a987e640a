#pragma once

namespace fr {

void Randomize(); // seeds the generator from the clock
float Rnd();      // a single-precision number >= 0 and < 1, never 1 by construction

} // namespace fr
