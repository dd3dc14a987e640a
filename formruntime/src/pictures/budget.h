#pragma once
#include <QtGlobal>
#include <atomic>

namespace fr {

// What one decode may take, worked out from the header and refused before the memory is taken:
// the decoded pixels plus the decoder's own working memory (for a progressive JPEG its whole
// coefficient buffer). A camera's 48-megapixel progressive photograph at its own size needs
// 321 MiB (183 MiB of pixels, 137 MiB of coefficients) and fits.
constexpr qint64 kDecodeBudgetBytes = qint64(384) << 20;

// A header claiming more pixels than this is refused at once, whatever the format.
constexpr qint64 kMaxPixels = qint64(1) << 28;

// Set when a later picture for the same frame has made a decode useless; the decoder stops at
// its next check.
using CancelFlag = std::atomic<bool>;

} // namespace fr
