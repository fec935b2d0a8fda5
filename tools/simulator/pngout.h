// PNG encoding of 8-bit RGB pictures, for the page and for saved frames.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace sim {

// EncodePNG returns the PNG file of a w x h picture of RGB bytes, or "" when encoding failed.
std::string EncodePNG(const std::vector<uint8_t>& rgb, int w, int h);

}  // namespace sim
