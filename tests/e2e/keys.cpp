#include "e2e/keys.h"

#include <gtest/gtest.h>

namespace e2e {

namespace {

void tapOnly(Rig& rig, const ui::Rect& k) {
  ASSERT_FALSE(k.Empty());
  ASSERT_EQ(rig.cmd("tap " + std::to_string((k.X0 + k.X1) / 2) + " " + std::to_string((k.Y0 + k.Y1) / 2)), "ok");
}

// A key press redraws at once and starts no work that draws later, so the burst of its own
// update is all there is to wait for; settle's extra quiet time after each of a hundred keys
// made typing the slowest part of these tests.
void tapKey(Rig& rig, const ui::Rect& k) {
  tapOnly(rig, k);
  EXPECT_TRUE(rig.cmd("wait-update 5000").starts_with("ok")) << "no update after a key";
}

const ui::Key* keyFor(ui::Renderer& r, int layer, int kind, const std::string& out) {
  for (const ui::Key& k : r.keysFor(layer, kind))
    if (k.Out == out) return &k;
  return nullptr;
}

void switchLayer(Rig& rig, ui::Renderer& r, int layer, int kind) {
  for (const ui::Key& k : r.keysFor(layer, kind))
    if (k.Act == ui::KeyAct::Layer) tapKey(rig, k);
}

}  // namespace

void Tap(Rig& rig, const ui::Rect& k) {
  tapOnly(rig, k);
  rig.settle();
}

void Type(Rig& rig, ui::Renderer& r, const std::string& text, int kind) {
  int layer = 0;
  for (char ch : text) {
    const std::string s(1, ch);
    if (!keyFor(r, layer, kind, s)) {
      const int other = layer == 2 ? 0 : 2;
      ASSERT_NE(keyFor(r, other, kind, s), nullptr) << "cannot type " << s;
      switchLayer(rig, r, layer, kind);
      layer = other;
    }
    tapKey(rig, *keyFor(r, layer, kind, s));
  }
  if (layer == 2) switchLayer(rig, r, layer, kind);
  rig.settle();
}

}  // namespace e2e
