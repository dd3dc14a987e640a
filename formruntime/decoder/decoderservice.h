#pragma once
#include <functional>

#include "pictures/decoderprotocol.h"
#include "pictures/picturefile.h"

namespace fr::decoder {

// The test build's misbehaviour, run before each decode: true when it has answered the request
// itself, into reply (a reply with ok set gives pixelsFd's pixels as written).
using Fault =
    std::function<bool(const PictureFile& file, const decoderprotocol::Request& request, int pixelsFd, decoderprotocol::Reply& reply)>;

// The decoder process's life: loads what decoding will need from files, confines itself, says it
// is ready and answers each request, until the program closes its end. Never returns.
[[noreturn]] void runDecoder(const Fault& fault = {});

} // namespace fr::decoder
