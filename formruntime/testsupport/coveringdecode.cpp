#include "coveringdecode.h"

#include "pictures/picturedata.h"

namespace fr::test {

struct PictureDataProbe {
    static QImage decode(const PictureData& data, QSize atLeast, QString* why)
    {
        WorkMeter meter;
        return data.decode(atLeast, why, meter);
    }
};

QImage decodeCovering(const PictureData& data, QSize target, QString* why)
{
    return PictureDataProbe::decode(data, target, why);
}

} // namespace fr::test
