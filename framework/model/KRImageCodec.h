// Decoding and encoding of pictures, shared by the artwork image and the
// keyed archive. Decoding is bounded: a picture whose header asks for more
// memory than the limit is refused before any pixel is allocated, so a
// hostile file or archive cannot make us allocate gigabytes.
#pragma once

#include <QByteArray>
#include <QImage>

// The most memory, in megabytes, one decoded picture may take. Cover art of
// 8000 x 4000 pixels at 32 bits fits.
inline constexpr int KRImageAllocationLimitMB = 128;

// The picture in the bytes (any format Qt reads), or a null image when the
// bytes hold none or it would exceed the allocation limit.
QImage decodeImageBounded(const QByteArray& bytes);

// The PNG form of a picture; empty for a null picture or a failed write.
QByteArray encodePng(const QImage& image);
