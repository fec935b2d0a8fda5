// Drawing one page of a laid-out message: the header with its buttons and the account's name,
// the page's lines and pictures, a progress bar, the page counter and a hint on how to turn.
#include <absl/strings/str_format.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "ui/doc.h"
#include "ui/text.h"

namespace ui {
namespace {

// Copies the picture into the image with its top left at (x, y), clipped to the image.
void blit(base::Image& img, const base::Image& pic, int x, int y) {
  int x0 = std::max(x, 0), x1 = std::min(x + pic.width, img.width);
  if (x0 >= x1) return;
  for (int r = std::max(y, 0); r < std::min(y + pic.height, img.height); ++r)
    std::memcpy(img.Row(r) + static_cast<size_t>(x0) * 4, pic.Row(r - y) + static_cast<size_t>(x0 - x) * 4,
                static_cast<size_t>(x1 - x0) * 4);
}

uint32_t load(const uint8_t* row, int x) {
  uint32_t v;
  std::memcpy(&v, row + static_cast<size_t>(x) * 4, 4);
  return v;
}

// a and b mixed with b's weight f out of 256, channel by channel.
uint32_t lerp(uint32_t a, uint32_t b, uint32_t f) {
  const uint32_t g = 256 - f;
  uint32_t rb = (((a & 0xFF00FF) * g + (b & 0xFF00FF) * f) >> 8) & 0xFF00FF;
  uint32_t ag = (((a >> 8) & 0xFF00FF) * g + ((b >> 8) & 0xFF00FF) * f) & 0xFF00FF00;
  return rb | ag;
}

// The line's picture at the size it is shown. A smaller copy takes the picture's place in the
// line; an enlarged one is made anew each time, so that a message of many small pictures does not
// hold enlarged copies of them all.
const base::Image& shown(const line& l, base::Image& scratch) {
  const base::Image& pic = *l.img;
  if (l.iw == pic.width && l.ih == pic.height) return pic;
  if (l.iw <= pic.width && l.ih <= pic.height) {
    l.img = std::make_shared<const base::Image>(Bilinear(pic, l.iw, l.ih));
    return *l.img;
  }
  scratch = Bilinear(pic, l.iw, l.ih);
  return scratch;
}

}  // namespace

base::Image Bilinear(const base::Image& pic, int w, int h) {
  base::Image out = base::Image::New(std::max(w, 1), std::max(h, 1));
  if (pic.Empty()) return out;
  // Sample positions in fixed point with 8 fraction bits, pixel centres aligned; the last
  // column and row are clamped so no read leaves the picture.
  auto axis = [](int dst, int src, std::vector<int>& i0, std::vector<int>& frac) {
    i0.resize(dst), frac.resize(dst);
    for (int d = 0; d < dst; ++d) {
      int64_t pos = ((2 * static_cast<int64_t>(d) + 1) * src * 256) / (2 * dst) - 128;
      pos = std::clamp<int64_t>(pos, 0, static_cast<int64_t>(src - 1) * 256);
      i0[d] = static_cast<int>(pos >> 8);
      frac[d] = static_cast<int>(pos & 0xFF);
    }
  };
  std::vector<int> xi, xf, yi, yf;
  axis(out.width, pic.width, xi, xf);
  axis(out.height, pic.height, yi, yf);
  // Each output row mixes two source rows into one row, then neighbouring pixels of that row.
  // Pixels are mixed as 32-bit words, two channels at a time in 16-bit lanes: weights add up to
  // 256, so no lane overflows into the next.
  // The two source rows are mixed sixteen bytes at a time (GCC vector types: SIMD on both the
  // desktop and the tablet), the rest byte by byte.
  using u8x16 = uint8_t __attribute__((vector_size(16)));
  using u16x16 = uint16_t __attribute__((vector_size(32)));
  const size_t n = static_cast<size_t>(pic.width) * 4;
  std::vector<uint8_t> mixed(n + 4);
  for (int y = 0; y < out.height; ++y) {
    const uint8_t* r0 = pic.Row(yi[y]);
    const uint8_t* r1 = pic.Row(std::min(yi[y] + 1, pic.height - 1));
    const uint16_t fy = static_cast<uint16_t>(yf[y]), gy = static_cast<uint16_t>(256 - fy);
    size_t i = 0;
    for (; i + 16 <= n; i += 16) {
      u8x16 a, b;
      std::memcpy(&a, r0 + i, 16);
      std::memcpy(&b, r1 + i, 16);
      u16x16 m = (__builtin_convertvector(a, u16x16) * gy + __builtin_convertvector(b, u16x16) * fy) >> 8;
      u8x16 v = __builtin_convertvector(m, u8x16);
      std::memcpy(&mixed[i], &v, 16);
    }
    for (; i < n; ++i) mixed[i] = static_cast<uint8_t>((r0[i] * gy + r1[i] * fy) >> 8);
    std::memcpy(&mixed[n], &mixed[n - 4], 4);  // the right edge repeats
    uint8_t* dst = out.Row(y);
    for (int x = 0; x < out.width; ++x) {
      uint32_t v = lerp(load(mixed.data(), xi[x]), load(mixed.data(), xi[x] + 1), xf[x]);
      std::memcpy(dst + static_cast<size_t>(x) * 4, &v, 4);
    }
  }
  return out;
}

Rect ForwardButton() {
  const Geometry& g = Geom();
  return {g.M, g.H - 108, g.M + 250, g.H - 22};
}

base::Image Renderer::Article(const Doc& doc, int page) {
  const Geometry& g = Geom();
  const int W = g.W, H = g.H, M = g.M, A = g.A;
  base::Image img = blank();
  button(img, g.BACK, "< BACK", false);
  if (doc.Save) button(img, g.SAVE, "SAVE...", false);
  if (doc.Reply) button(img, g.REPLY, "REPLY", false);
  int right = doc.Reply ? g.REPLY.X0 - 40 : doc.Save ? g.SAVE.X0 - 40 : W - M;
  std::string src = upper(clean(doc.Source));
  text(img, *btn, Red, right - btn->Width(src), 118, src);
  fill(img, M, 184, W - M, 187, Black);

  const int count = doc.Pages();
  if (page >= 0 && page < count) {
    int y = kArticleTop;
    for (const line& l : doc.pages[page]) {
      if (&l != &doc.pages[page].front()) y += l.before;
      if (l.img) {
        base::Image scratch;
        blit(img, shown(l, scratch), A, y);
      } else if (l.rule) {
        fill(img, A, y + l.h / 2, A + 160, y + l.h / 2 + 4, Red);
      } else if (l.f) {
        textIn(img, *l.f, l.col, A, W - A, y + 3 * l.h / 4, l.text);
      }
      y += l.h;
    }
  }

  fill(img, A, H - 124, W - A, H - 122, LightGrey);
  if (count > 0) {
    int done = std::clamp(page + 1, 0, count);
    fill(img, A, H - 126, A + (W - 2 * A) * done / count, H - 120, Black);
  }
  if (doc.Forward) button(img, ForwardButton(), "FORWARD", false);
  std::string counter = absl::StrFormat("%d / %d", page + 1, count);
  int cw = date->Width(counter);
  text(img, *date, Grey, (W - cw) / 2, H - 66, counter);
  if (count > 1) {
    bool last = page == count - 1;
    std::string hint = last ? "end of message" : "tap right for next page, left for previous";
    int limit = (W + cw) / 2 + 30;
    if (W - A - meta->Width(hint) < limit && !last) hint = "tap right: next page";
    int hw = meta->Width(hint);
    if (W - A - hw >= limit) text(img, *meta, Grey, W - A - hw, H - 68, hint);
  }
  return img;
}

}  // namespace ui
