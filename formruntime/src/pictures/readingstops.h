#pragma once

// How the eighth-scale reading of a progressive JPEG (eighthscalesource.h) gives up on a file
// part way, thrown from any of its parts and caught before libjpeg's code is reached again.

namespace fr::jpeg::eighth {

// The file holds what is not read here as libjpeg reads it: it goes libjpeg's own way.
struct Unreadable {};
// The work meter said stop.
struct Stopped {};

} // namespace fr::jpeg::eighth
