// The presenter's resampling table: how the render buffer maps onto the panel when the two differ
// in size (the Paper Pro Move draws on a buffer about 1.25 times its panel) or in orientation.
// Integer area averaging over at most three source pixels per axis, with precomputed taps.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "base/image.h"
#include "ui/ui.h"

namespace ui {

// tap: up to three source indexes and their weights in 1/256; unused entries are index 0,
// weight 0, and the weights add up to 256.
struct tap {
  std::array<int32_t, 3> i{};
  std::array<int32_t, 3> w{};
};

// taps gives one tap per output index for reducing a source of length s to n.
std::vector<tap> taps(int n, int s);

// toRGB565 converts n RGBA pixels to RGB565, low byte first (alpha is ignored).
void toRGB565(const uint8_t* rgba, uint8_t* out, int n);

struct Panel {
  std::vector<tap> xs;  // one per panel column (PW)
  std::vector<tap> ys;  // one per panel row (PH)

  // at gives the resampled red, green and blue of panel pixel (x, y).
  std::array<uint8_t, 3> at(const uint8_t* pix, int stride, int x, int y) const;
  // RGB565 writes the panel pixels of the rectangle (in the panel's current orientation) to the
  // frame buffer at their upright positions.
  void RGB565(const base::Image& img, const ui::Rect& r, std::span<uint8_t> fb) const;
  // Rect gives the panel rectangle that covers a rectangle of the render buffer.
  ui::Rect Rect(const ui::Rect& buffer) const;
};

// NewPanel builds the table for the current geometry.
Panel NewPanel();

}  // namespace ui
