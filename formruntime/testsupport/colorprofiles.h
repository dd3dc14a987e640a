#pragma once
// Color profiles for the tests, made and applied with lcms2: a profile of wide-gamut RGB colors,
// files that carry it as cameras and editors embed one, and a picture as eog shows it.

#include <QByteArray>
#include <QImage>

namespace fr::test {

// An RGB profile whose colors reach far beyond sRGB's, with a tone curve of gamma 1.8: a
// picture that carries it shows clearly otherwise once it is applied.
QByteArray wideGamutProfile();
// A grey profile, of gamma 1.0, which eog does not apply.
QByteArray greyProfile();

// Any JPEG with profile in APP2 segments right after its start marker, pieceBytes of it each.
QByteArray withJpegProfile(const QByteArray& jpeg, const QByteArray& profile, int pieceBytes = 65519);
// Any PNG with profile in an iCCP chunk right after its header.
QByteArray withPngProfile(const QByteArray& png, const QByteArray& profile);

// The pixels of picture, read as in profile's colors, as eog shows them on an sRGB screen:
// lcms2's transform of its 8-bit RGB (or RGBA) pixels, the perceptual intent, no flags. In
// ARGB32, not premultiplied.
QImage asEogShows(const QImage& picture, const QByteArray& profile);

} // namespace fr::test
