// Pictures for the tests and benchmarks of the picture codec: small pictures of every format made
// from an image, and hostile ones made in a few milliseconds from a few bytes of description.
#pragma once

#include <string>

#include "base/image.h"

namespace testkit {

// The image as a PNG, interlaced (Adam7) or not.
std::string EncodePNG(const base::Image& img, bool interlaced);
// The image as a GIF of one frame; pixels with alpha below 128 take a transparent colour. At most
// 255 distinct colours.
std::string EncodeGIF(const base::Image& img, bool interlaced);
// The image as a JPEG of quality 90 (alpha dropped), progressive or baseline.
std::string EncodeJPEG(const base::Image& img, bool progressive);
// The image as a WebP, lossless or of quality 90.
std::string EncodeWebP(const base::Image& img, bool lossless);

// A greyscale PNG of w x h black pixels: compressed zeros, about 1/1000 of the pixels in bytes
// (7071 x 7071 take 48 KB).
std::string ZeroPNG(int w, int h);
// A greyscale progressive JPEG of w x h, mid-grey: one DC scan, then `scans` AC scans that each
// say "nothing here" for all blocks in a few bytes. Every scan costs a decoder a pass over all
// the picture's coefficients, which it must hold whole.
std::string EmptyScansJPEG(int w, int h, int scans);
// A GIF whose logical screen is sw x sh and whose one frame, at its top left, is fw x fh pixels of
// colour 0 (red), compressed as tightly as LZW allows (about 2,700 pixels a byte).
std::string SolidGIF(int sw, int sh, int fw, int fh);

}  // namespace testkit
