// The on-screen keyboard: the keys of every layer and kind, and their image. Both are made once
// per layer and kind and then only looked up or copied, so a key press costs almost nothing.
#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>

#include "base/utf8.h"
#include "ui/reply.h"
#include "ui/ui.h"

namespace ui {
namespace {

struct Rows {
  std::string_view r0, r1, r2;
};

constexpr std::array<Rows, 3> kRows = {{
    {"qwertyuiop", "asdfghjkl", "zxcvbnm"},
    {"QWERTYUIOP", "ASDFGHJKL", "ZXCVBNM"},
    {"1234567890", "@#$%&-+()", "\"':;!?/"},
}};

// The accent layers: four rows of letters in alphabetical order of their base letter (each
// character of a row is one key, the rows separated by spaces here), upper case in the second.
// Dotless ı and dotted İ share a key, as Turkish pairs them with the plain i and I.
constexpr std::array<std::array<std::string_view, 4>, 2> kAccentRows = {{
    {"à á â ä æ ã å ā ç č ć è é ê", "ë ē ę ě ğ ì í î ï ı ł ñ ń ň", "ò ó ô ö ø œ ő ř ś š ş ß ť ù",
     "ú û ü ů ű ý ÿ ž ź ż € £"},
    {"À Á Â Ä Æ Ã Å Ā Ç Č Ć È É Ê", "Ë Ē Ę Ě Ğ Ì Í Î Ï İ Ł Ñ Ń Ň", "Ò Ó Ô Ö Ø Œ Ő Ř Ś Š Ş ẞ Ť Ù",
     "Ú Û Ü Ů Ű Ý Ÿ Ž Ź Ż € £"},
}};
constexpr int kAccentCells = 14;  // key cells across an accent row

int normLayer(int layer) { return layer >= 0 && layer <= LayerAccentsUpper ? layer : LayerLower; }
int normKind(int kind) { return kind >= 0 && kind <= 2 ? kind : KindField; }
int cacheKey(int layer, int kind) { return normLayer(layer) + 10 * normKind(kind); }

// The key in cell a..b (relative to the keyboard's left edge) of row r, rows being pitch pixels
// apart: moved right by the 40 pixel margin and shrunk by 5 pixels on each side, so neighbours
// stand 10 pixels apart.
Key key(int row, int a, int b, std::string_view label, std::string_view out, KeyAct act,
        int pitch) {
  const Geometry& g = Geom();
  // The texts are made, not assigned: GCC 12 at -O3 takes assigning a short text to a new
  // string for an overlapping copy and refuses it (-Wrestrict).
  Key k{{}, std::string(label), std::string(out), act};
  k.X0 = a + 45;
  k.X1 = b + 35;
  k.Y0 = g.KT + row * pitch + 5;
  k.Y1 = g.KT + (row + 1) * pitch - 5;
  return k;
}

Key key(int row, int a, int b, std::string_view label, std::string_view out, KeyAct act) {
  return key(row, a, b, label, out, act, Geom().KH);
}

// The characters of one accent row.
std::vector<std::string_view> accentRow(int layer, int row) {
  std::string_view s = kAccentRows[layer == LayerAccentsUpper ? 1 : 0][static_cast<size_t>(row)];
  std::vector<std::string_view> out;
  while (!s.empty()) {
    const size_t sp = s.find(' ');
    out.push_back(s.substr(0, sp));
    s.remove_prefix(sp == std::string_view::npos ? s.size() : sp + 1);
  }
  return out;
}

// An accent layer: its 54 characters need five rows of narrower keys in the space of the letter
// layers' four. The bottom row keeps the letter layers' keys of the kind, with DEL beside them,
// and "ABC" goes back to the letters.
std::vector<Key> accentKeys(int layer, int kind) {
  const Geometry& g = Geom();
  const int P = g.KW, P3 = 3 * P / 2, pitch = 4 * g.KH / 5;
  // Cell edges are computed from the row's start, so truncation never adds up along a row.
  auto cell = [P](int i) { return i * 10 * P / kAccentCells; };
  std::vector<Key> keys;
  keys.reserve(61);
  for (int row = 0; row < 4; ++row) {
    int at = 0;
    if (row == 3) {
      keys.push_back(key(row, 0, cell(2), "SHIFT", "", KeyAct::Shift, pitch));
      at = 2;
    }
    for (std::string_view c : accentRow(layer, row)) {
      keys.push_back(key(row, cell(at), cell(at + 1), c, c, KeyAct::None, pitch));
      ++at;
    }
  }
  std::string_view second = kind == KindReply ? "," : kind == KindAddress ? "@" : "-";
  keys.push_back(key(4, 0, P3, "ABC", "", KeyAct::Layer, pitch));
  keys.push_back(key(4, P3, P3 + P, second, second, KeyAct::None, pitch));
  if (kind == KindAddress)
    keys.push_back(key(4, P3 + P, P3 + 4 * P, ".com", ".com", KeyAct::None, pitch));
  else
    keys.push_back(key(4, P3 + P, P3 + 4 * P, "space", " ", KeyAct::None, pitch));
  keys.push_back(key(4, P3 + 4 * P, P3 + 5 * P, ".", ".", KeyAct::None, pitch));
  keys.push_back(key(4, P3 + 5 * P, 2 * P3 + 5 * P, "DEL", "", KeyAct::Del, pitch));
  if (kind == KindReply)
    keys.push_back(key(4, 2 * P3 + 5 * P, 10 * P, "NEW LINE", "\n", KeyAct::Enter, pitch));
  else
    keys.push_back(key(4, 2 * P3 + 5 * P, 10 * P, "CLEAR", "", KeyAct::Clear, pitch));
  return keys;
}

}  // namespace

std::vector<Key> KeysFor(int layer, int kind) {
  layer = normLayer(layer);
  kind = normKind(kind);
  if (AccentLayer(layer)) return accentKeys(layer, kind);
  const int P = Geom().KW;
  // Each fraction of the pitch is truncated once and reused, so a key spanning two of them may
  // be a pixel narrower than the exact width.
  const int P2 = P / 2, P3 = 3 * P / 2, P9 = 9 * P / 2, P11 = 11 * P / 2, P13 = 13 * P / 2;
  const Rows& rows = kRows[layer];
  const bool letters = layer != LayerSymbols;
  auto ch = [](std::string_view s, size_t i) { return s.substr(i, 1); };

  std::vector<Key> keys;
  keys.reserve(33);
  for (int i = 0; i < 10; ++i) keys.push_back(key(0, i * P, i * P + P, ch(rows.r0, i), ch(rows.r0, i), KeyAct::None));
  for (int j = 0; j < 9; ++j)
    keys.push_back(key(1, P2 + j * P, P2 + j * P + P, ch(rows.r1, j), ch(rows.r1, j), KeyAct::None));

  if (letters)
    keys.push_back(key(2, 0, P3, "SHIFT", "", KeyAct::Shift));
  else if (kind == KindReply)
    keys.push_back(key(2, 0, P3, "=", "=", KeyAct::None));
  else
    keys.push_back(key(2, 0, P3, "_", "_", KeyAct::None));
  for (int j = 0; j < 7; ++j)
    keys.push_back(key(2, P3 + j * P, P3 + j * P + P, ch(rows.r2, j), ch(rows.r2, j), KeyAct::None));
  keys.push_back(key(2, P3 + 7 * P, 7 * P + 2 * P3, "DEL", "", KeyAct::Del));

  keys.push_back(key(3, 0, P3, letters ? "123" : "ABC", "", KeyAct::Layer));
  std::string_view second = kind == KindReply ? "," : kind == KindAddress ? "@" : "-";
  keys.push_back(key(3, P3, P3 + P, second, second, KeyAct::None));
  if (kind == KindAddress)
    keys.push_back(key(3, P3 + P, P3 + P + P9, ".com", ".com", KeyAct::None));
  else
    keys.push_back(key(3, P3 + P, P3 + P + P9, "space", " ", KeyAct::None));
  keys.push_back(key(3, P3 + P11, P3 + P11 + P, ".", ".", KeyAct::None));
  if (kind == KindReply)
    keys.push_back(key(3, P3 + P13, 10 * P, "NEW LINE", "\n", KeyAct::Enter));
  else
    keys.push_back(key(3, P3 + P13, 10 * P, "CLEAR", "", KeyAct::Clear));
  return keys;
}

const std::vector<Key>& Renderer::keysFor(int layer, int kind) {
  if (!keyCache) keyCache.emplace();
  int k = cacheKey(layer, kind);
  auto it = keyCache->find(k);
  if (it == keyCache->end()) it = keyCache->emplace(k, KeysFor(layer, kind)).first;
  return it->second;
}

void Renderer::keyboard(base::Image& img, int layer, int kind) {
  const Geometry& g = Geom();
  const int top = KeyboardTop();
  if (!kb) kb.emplace();
  int k = cacheKey(layer, kind);
  auto it = kb->find(k);
  if (it == kb->end()) {
    base::Image pad = base::Image::Filled(g.W, std::max(g.H - top, 1), White);
    // Everything below is drawn in the pad's own coordinates: the screen's, moved up by top.
    fill(pad, 0, 0, g.W, 3, Black);
    for (const Key& key : keysFor(layer, kind)) {
      Rect r{key.X0, key.Y0 - top, key.X1, key.Y1 - top};
      fill(pad, r, Black);
      fill(pad, r.X0 + 3, r.Y0 + 3, r.X1 - 3, r.Y1 - 3, White);
      // One character (of any length in bytes) gets the large face, a word the button's.
      size_t at = 0;
      if (!key.Label.empty()) base::NextChar(key.Label, at);
      // The accent layers' keys are shorter; on the flattest of them the large face would put
      // the accents and cedillas of capitals onto the frame.
      Face& big = r.Y1 - r.Y0 < 100 ? *head : *artTitle;
      Face& f = at == key.Label.size() ? big : *btn;
      int w = f.Width(key.Label);
      text(pad, f, Black, (r.X0 + r.X1 - w) / 2, (r.Y0 + r.Y1) / 2 + f.Ascent() / 2 - 6, key.Label);
    }
    it = kb->emplace(k, std::move(pad)).first;
  }
  // The whole band is replaced, row by row, clipped to the image.
  const base::Image& pad = it->second;
  const size_t n = static_cast<size_t>(std::min(pad.width, img.width)) * 4;
  for (int y = std::max(top, 0); y < std::min(top + pad.height, img.height); ++y)
    std::memcpy(img.Row(y), pad.Row(y - top), n);
}

int KeyboardTop() { return Geom().KT - 20; }

Rect Renderer::relayer(base::Image& img, int layer, int kind, std::vector<Key>& keys) {
  const Geometry& g = Geom();
  keyboard(img, layer, kind);
  keys = keysFor(layer, kind);
  return {0, std::max(KeyboardTop(), 0), g.W, g.H};
}

}  // namespace ui
