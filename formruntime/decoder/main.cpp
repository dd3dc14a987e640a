// The decoder process: started by the program, which it answers through the socket it was
// given; never by hand.

#include "decoderservice.h"

int main() { fr::decoder::runDecoder(); }
