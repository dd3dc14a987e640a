/*
 * Turns an open picture's header into plain values, and makes a PictureData again from such values
 * and an open file, without reading the file's header.
 */
#include "pictures/picturehandover.h"

#include "pictures/pixels.h"

namespace fr {

PictureHandover::Header PictureHandover::headerOf(const PictureData& data)
{
    const PictureData::Stored& s = data.m_stored;
    return {int(s.format), s.qtFormat, s.size, s.orientation, data.m_open->size(), s.profile};
}

Result<PictureData> PictureHandover::remade(std::shared_ptr<const PictureFile> file, const Header& header)
{
    using Format = PictureData::Format;
    const bool known = header.format == int(Format::Bmp) || header.format == int(Format::Jpeg) || header.format == int(Format::Png)
        || header.format == int(Format::Qt);
    // The limits PictureData::read keeps are checked again here, before the format number is cast
    // back to the enum. The equality refuses both a Qt format without a reader's name and another
    // format with one.
    if (!known || header.stored.isEmpty() || qint64(header.stored.width()) * header.stored.height() > kMaxPixels || header.orientation < 1
        || header.orientation > 8 || (header.format == int(Format::Qt)) == header.qtFormat.isEmpty()
        || header.profile.size() > kMaxProfileBytes)
        return Failure{QStringLiteral("a picture the decoder was not told how to read")};
    PictureData data;
    data.m_open = std::move(file);
    data.m_stored = {Format(header.format), header.qtFormat, header.stored, header.orientation, header.profile};
    // Orientations that turn the picture sideways swap its sides: 300 x 200 stored is 200 x 300
    // shown.
    data.m_size = pixels::turnsSideways(header.orientation) ? header.stored.transposed() : header.stored;
    return data;
}

} // namespace fr
