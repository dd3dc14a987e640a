/*
 * Forwards the target size to PictureData's decode through a probe struct, with a new WorkMeter
 * each call, so no spent work carries over.
 */
#include "coveringdecode.h"

#include "pictures/picturedata.h"

namespace fr::test {

struct PictureDataProbe {
    static DecodeResult decode(const PictureData& data, QSize atLeast)
    {
        WorkMeter meter;
        return data.decode(atLeast, meter);
    }
};

DecodeResult decodeCovering(const PictureData& data, QSize target) { return PictureDataProbe::decode(data, target); }

} // namespace fr::test
