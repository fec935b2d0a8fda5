// The on-screen keyboard: where every key lies on each tablet and orientation, what the keys of
// each layer and kind type, and the caches of key lists and keyboard images.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>

#include "base/utf8.h"

#include "ui/rect_print.h"
#include "ui/reply.h"
#include "ui/ui.h"

namespace ui {
namespace {

struct Screen {
  const char* name;
  Device d;
  int rot;
};
constexpr Screen kSetups[] = {
    {"pro upright", PaperPro, 0},
    {"pro landscape", PaperPro, 1},
    {"move upright", PaperProMove, 0},
    {"move landscape", PaperProMove, 2},
};

class Keyboard : public ::testing::Test {
 protected:
  void TearDown() override { SetupRot(PaperPro, 0); }
};

TEST_F(Keyboard, EveryKeyboardHas33KeysInFourRowsInsideTheMargins) {
  for (const Screen& s : kSetups) {
    SetupRot(s.d, s.rot);
    const Geometry& g = Geom();
    for (int layer = 0; layer < 3; ++layer)
      for (int kind = 0; kind < 3; ++kind) {
        SCOPED_TRACE(testing::Message() << s.name << " layer " << layer << " kind " << kind);
        std::vector<Key> keys = KeysFor(layer, kind);
        ASSERT_EQ(keys.size(), 33u);
        int perRow[4] = {};
        for (size_t i = 0; i < keys.size(); ++i) {
          const Key& k = keys[i];
          int row = (k.Y0 - g.KT) / g.KH;
          ASSERT_GE(row, 0);
          ASSERT_LT(row, 4);
          perRow[row]++;
          EXPECT_EQ(k.Y0, g.KT + row * g.KH + 5);
          EXPECT_EQ(k.Y1, g.KT + (row + 1) * g.KH - 5);
          EXPECT_GE(k.X0, 45);
          EXPECT_LE(k.X1, 10 * g.KW + 35);
          EXPECT_LE(k.X1, g.W);
          EXPECT_FALSE(k.Label.empty());
          EXPECT_NE(k.Out.empty(), k.Act == KeyAct::None || k.Act == KeyAct::Enter) << k.Label;
          // Keys of one row stand 10 pixels apart, never overlapping.
          if (i > 0 && keys[i - 1].Y0 == k.Y0) {
            EXPECT_EQ(k.X0, keys[i - 1].X1 + 10) << k.Label;
          }
        }
        EXPECT_EQ(perRow[0], 10);
        EXPECT_EQ(perRow[1], 9);
        EXPECT_EQ(perRow[2], 9);
        EXPECT_EQ(perRow[3], 5);
      }
  }
}

TEST_F(Keyboard, KeyRectanglesFollowThePitchOfEachScreen) {
  struct Case {
    Screen s;
    size_t index;
    Rect want;
  } cases[] = {
      // "q", the first key.
      {kSetups[3], 0, {45, 685, 239, 793}},
      {kSetups[0], 0, {45, 1295, 189, 1453}},
      // "a" is offset by half a key.
      {kSetups[0], 10, {45 + 77, 1295 + 168, 189 + 77, 1453 + 168}},
      // With an odd pitch (111) the delete key spans 2 x 166 + 7 x 111 and ends one pixel short
      // of the row's end, where the last key of the bottom row ends exactly.
      {kSetups[2], 27, {166 + 777 + 45, 1290 + 2 * 168 + 5, 777 + 332 + 35, 1290 + 3 * 168 - 5}},
      {kSetups[2], 32, {166 + 721 + 45, 1290 + 3 * 168 + 5, 1145, 1290 + 4 * 168 - 5}},
      // The space bar: four and a half keys wide.
      {kSetups[1], 30, {312 + 208 + 45, 1020 + 3 * 140 + 5, 312 + 208 + 936 + 35, 1020 + 4 * 140 - 5}},
  };
  for (const Case& c : cases) {
    SetupRot(c.s.d, c.s.rot);
    SCOPED_TRACE(testing::Message() << c.s.name << " key " << c.index);
    std::vector<Key> keys = KeysFor(0, KindReply);
    EXPECT_EQ(static_cast<const Rect&>(keys[c.index]), c.want);
  }
}

TEST_F(Keyboard, LayerAndKindChangeOnlyTheirKeys) {
  SetupRot(PaperPro, 0);
  struct Case {
    int layer, kind;
    const char* q;        // first key of row 0
    Key shiftPlace;       // first key of row 2 (label, out, act)
    const char* layerKey;
    Key second, wide, last;
  } cases[] = {
      {0, 0, "q", {{}, "SHIFT", "", KeyAct::Shift}, "123", {{}, ",", ",", KeyAct::None}, {{}, "space", " ", KeyAct::None},
       {{}, "NEW LINE", "\n", KeyAct::Enter}},
      {1, 0, "Q", {{}, "SHIFT", "", KeyAct::Shift}, "123", {{}, ",", ",", KeyAct::None}, {{}, "space", " ", KeyAct::None},
       {{}, "NEW LINE", "\n", KeyAct::Enter}},
      {2, 0, "1", {{}, "=", "=", KeyAct::None}, "ABC", {{}, ",", ",", KeyAct::None}, {{}, "space", " ", KeyAct::None},
       {{}, "NEW LINE", "\n", KeyAct::Enter}},
      {2, 1, "1", {{}, "_", "_", KeyAct::None}, "ABC", {{}, "@", "@", KeyAct::None}, {{}, ".com", ".com", KeyAct::None},
       {{}, "CLEAR", "", KeyAct::Clear}},
      {0, 1, "q", {{}, "SHIFT", "", KeyAct::Shift}, "123", {{}, "@", "@", KeyAct::None}, {{}, ".com", ".com", KeyAct::None},
       {{}, "CLEAR", "", KeyAct::Clear}},
      {2, 2, "1", {{}, "_", "_", KeyAct::None}, "ABC", {{}, "-", "-", KeyAct::None}, {{}, "space", " ", KeyAct::None},
       {{}, "CLEAR", "", KeyAct::Clear}},
      {1, 2, "Q", {{}, "SHIFT", "", KeyAct::Shift}, "123", {{}, "-", "-", KeyAct::None}, {{}, "space", " ", KeyAct::None},
       {{}, "CLEAR", "", KeyAct::Clear}},
  };
  auto same = [](const Key& got, const Key& want) {
    EXPECT_EQ(got.Label, want.Label);
    EXPECT_EQ(got.Out, want.Out);
    EXPECT_EQ(got.Act, want.Act);
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "layer " << c.layer << " kind " << c.kind);
    std::vector<Key> k = KeysFor(c.layer, c.kind);
    EXPECT_EQ(k[0].Out, c.q);
    same(k[19], c.shiftPlace);
    same(k[27], {{}, "DEL", "", KeyAct::Del});
    EXPECT_EQ(k[28].Label, c.layerKey);
    EXPECT_EQ(k[28].Act, KeyAct::Layer);
    same(k[29], c.second);
    same(k[30], c.wide);
    same(k[31], {{}, ".", ".", KeyAct::None});
    same(k[32], c.last);
  }
  // The symbol rows, quotes included, each one key per character.
  std::string typed;
  for (const Key& k : KeysFor(2, 0))
    if (k.Act == KeyAct::None && k.Y0 < Geom().KT + 3 * Geom().KH) typed += k.Out;
  EXPECT_EQ(typed, "1234567890@#$%&-+()=\"':;!?/");
}

// The letters of European languages that the accent layers must offer, lower case then upper.
constexpr const char* kAccented[2] = {
    "à á â ä æ ã å ā ç č ć è é ê ë ē ę ě ğ ì í î ï ı ł ñ ń ň ò ó ô ö ø œ ő ř ś š ş ß ť ù ú û ü ů "
    "ű ý ÿ ž ź ż € £",
    "À Á Â Ä Æ Ã Å Ā Ç Č Ć È É Ê Ë Ē Ę Ě Ğ Ì Í Î Ï İ Ł Ñ Ń Ň Ò Ó Ô Ö Ø Œ Ő Ř Ś Š Ş ẞ Ť Ù Ú Û Ü Ů "
    "Ű Ý Ÿ Ž Ź Ż € £"};

std::vector<std::string> words(std::string_view s) {
  std::vector<std::string> out;
  for (size_t at = 0; at < s.size();) {
    size_t sp = std::min(s.find(' ', at), s.size());
    out.emplace_back(s.substr(at, sp - at));
    at = sp + 1;
  }
  return out;
}

// The accent layers fit five rows of keys into the letter layers' space on every screen, keep
// the bottom row's keys of each kind, and offer every letter (in the same place in both cases)
// drawn from the built-in faces.
TEST_F(Keyboard, AccentLayersHoldEveryLetterInTheKeyboardsSpace) {
  for (const Screen& s : kSetups) {
    SetupRot(s.d, 0);
    Renderer r = NewRenderer();
    SetupRot(s.d, s.rot);
    const Geometry& g = Geom();
    for (int kind = 0; kind < 3; ++kind) {
      std::vector<std::string> letters[2];
      for (int c = 0; c < 2; ++c) {
        SCOPED_TRACE(testing::Message() << s.name << " kind " << kind << " case " << c);
        std::vector<Key> keys = KeysFor(LayerAccents + c, kind);
        ASSERT_EQ(keys.size(), 61u);
        const std::vector<Key> letterKeys = KeysFor(c, kind);
        for (size_t i = 0; i < keys.size(); ++i) {
          const Key& k = keys[i];
          EXPECT_GE(k.Y0, g.KT + 5);
          EXPECT_LE(k.Y1, g.KT + 4 * g.KH - 5);
          EXPECT_GE(k.X0, 45);
          EXPECT_LE(k.X1, 10 * g.KW + 35);
          EXPECT_GE(k.X1 - k.X0, 60) << k.Label;  // still a finger's width
          if (i > 0 && keys[i - 1].Y0 == k.Y0) {
            EXPECT_EQ(k.X0, keys[i - 1].X1 + 10) << k.Label;
          } else if (i > 0) {
            EXPECT_GE(k.Y0, keys[i - 1].Y1 + 10) << k.Label;
          }
          if (k.Act != KeyAct::None || i >= 55) continue;  // the bottom row holds no letters
          letters[c].push_back(k.Out);
          EXPECT_EQ(k.Label, k.Out);
          size_t at = 0;
          EXPECT_TRUE(r.artTitle->Has(base::NextChar(k.Out, at))) << k.Out;
        }
        // The bottom row: the letters' own keys of the kind, with DEL, and ABC back to letters.
        EXPECT_EQ(keys[55].Label, "ABC");
        EXPECT_EQ(keys[55].Act, KeyAct::Layer);
        for (size_t i = 0; i < 3; ++i) EXPECT_EQ(keys[56 + i].Out, letterKeys[29 + i].Out);
        EXPECT_EQ(keys[59].Act, KeyAct::Del);
        EXPECT_EQ(keys[60].Act, letterKeys[32].Act);
        EXPECT_EQ(keys[42].Act, KeyAct::Shift);
        EXPECT_EQ(letters[c], words(kAccented[c]));
      }
    }
  }
}

TEST_F(Keyboard, KeyListsAreCachedUntilReset) {
  SetupRot(PaperPro, 0);
  Renderer r = NewRenderer();
  const std::vector<Key>* first = &r.keysFor(1, KindAddress);
  EXPECT_EQ(&r.keysFor(1, KindAddress), first);
  EXPECT_EQ((*first)[0].Label, "Q");
  r.Reset();
  SetupRot(PaperPro, 1);
  const std::vector<Key>& turned = r.keysFor(1, KindAddress);
  EXPECT_EQ(turned[0].X1, 208 + 35);
  EXPECT_EQ(turned[0].Y0, 1020 + 5);
}

// Whether any pixel of the rectangle is not white.
bool inked(const base::Image& img, Rect r) {
  for (int y = r.Y0; y < r.Y1; ++y)
    for (int x = r.X0; x < r.X1; ++x)
      if (img.At(x, y) != White) return true;
  return false;
}

TEST_F(Keyboard, KeyboardImageReplacesTheWholeBand) {
  for (const Screen& s : kSetups) {
    SCOPED_TRACE(s.name);
    SetupRot(s.d, 0);
    Renderer r = NewRenderer();
    SetupRot(s.d, s.rot);
    const Geometry& g = Geom();
    base::Image img = blank();
    fill(img, 0, 0, g.W, g.H, Red);
    r.keyboard(img, 2, KindField);
    EXPECT_EQ(img.At(0, g.KT - 21), Red);
    for (int y = g.KT - 20; y < g.KT - 17; ++y) EXPECT_EQ(img.At(g.W / 2, y), Black);
    EXPECT_EQ(img.At(g.W / 2, g.KT - 17), White);
    EXPECT_EQ(img.At(g.W - 1, g.H - 1), White);
    for (const Key& k : r.keysFor(2, KindField)) {
      EXPECT_EQ(img.At(k.X0, k.Y0), Black) << k.Label;          // the frame
      EXPECT_EQ(img.At(k.X1 - 3, k.Y1 - 3), Black) << k.Label;  // 3 pixels wide
      EXPECT_EQ(img.At(k.X1 - 4, k.Y1 - 4), White) << k.Label;  // inside it
      EXPECT_EQ(img.At(k.X0 - 1, k.Y0), White) << k.Label;      // the gap to the left
      EXPECT_TRUE(inked(img, {k.X0 + 3, k.Y0 + 3, k.X1 - 3, k.Y1 - 3})) << k.Label;
    }
    // The second copy comes from the cache and is the same picture.
    base::Image again = blank();
    r.keyboard(again, 2, KindField);
    size_t band = static_cast<size_t>(img.stride) * (g.KT - 20);
    EXPECT_TRUE(std::equal(img.pix.begin() + band, img.pix.end(), again.pix.begin() + band));
    EXPECT_EQ(r.kb->size(), 1u);
  }
}

}  // namespace
}  // namespace ui
