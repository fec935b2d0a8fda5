#include "e2e/keys.h"

#include <gtest/gtest.h>

namespace e2e {

void Tap(Rig& rig, const ui::Rect& k) {
  ASSERT_FALSE(k.Empty());
  ASSERT_EQ(rig.cmd("tap " + std::to_string((k.X0 + k.X1) / 2) + " " + std::to_string((k.Y0 + k.Y1) / 2)), "ok");
  rig.settle();
}

namespace {

const ui::Key* keyFor(ui::Renderer& r, int layer, int kind, const std::string& out) {
  for (const ui::Key& k : r.keysFor(layer, kind))
    if (k.Out == out) return &k;
  return nullptr;
}

void switchLayer(Rig& rig, ui::Renderer& r, int layer, int kind) {
  for (const ui::Key& k : r.keysFor(layer, kind))
    if (k.Act == "layer") Tap(rig, k);
}

}  // namespace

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
    Tap(rig, *keyFor(r, layer, kind, s));
  }
  if (layer == 2) switchLayer(rig, r, layer, kind);
}

}  // namespace e2e
