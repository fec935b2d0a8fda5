#include "app/typing.h"

#include <string_view>

#include "ui/reply.h"

namespace app {
namespace {

bool continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// Where the last character of a non-empty text starts: back over at most three continuation
// bytes of UTF-8.
size_t lastCharStart(std::string_view s) {
  size_t i = s.size() - 1;
  for (int k = 0; k < 3 && i > 0 && continuation(s[i]); k++) i--;
  return i;
}

bool asciiLetter(std::string_view s) {
  return s.size() == 1 && ((s[0] >= 'a' && s[0] <= 'z') || (s[0] >= 'A' && s[0] <= 'Z'));
}

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

void TypeKey(std::string& text, int& layer, const ui::Key& k, const TypingRules& rules) {
  if (k.Act == ui::KeyAct::Del) {
    if (!text.empty()) text.resize(lastCharStart(text));
    return;
  }
  if (k.Act == ui::KeyAct::Clear) {
    text.clear();
    return;
  }
  if (k.Act == ui::KeyAct::Layer) {
    layer = layer == ui::LayerLower || layer == ui::LayerUpper ? ui::LayerSymbols : ui::LayerLower;
    return;
  }
  if (k.Act == ui::KeyAct::Shift) {
    if (layer == ui::LayerLower || layer == ui::LayerUpper) layer = 1 - layer;
    if (ui::AccentLayer(layer)) layer = ui::LayerAccents + ui::LayerAccentsUpper - layer;
    return;
  }
  if (text.size() + k.Out.size() <= rules.maxBytes) text += k.Out;
  if (layer == ui::LayerUpper) {
    layer = ui::LayerLower;
  } else if (layer == ui::LayerAccentsUpper) {
    layer = ui::LayerAccents;
  } else if (layer == ui::LayerLower && rules.capitals == Capitals::Sentences &&
             (text.ends_with(". ") || text.ends_with("? ") || text.ends_with("! ") ||
              text.ends_with("\n"))) {
    layer = ui::LayerUpper;
  }
}

bool HoldKey(std::string& text, int& layer, const ui::Key& k, const TypingRules& rules) {
  if (k.Act != ui::KeyAct::None || !asciiLetter(k.Out)) return false;
  if (layer != ui::LayerLower && layer != ui::LayerUpper) return false;
  // The key under the finger may have changed case since its touch-down (upper case lasts one
  // letter), so the letter is compared without case.
  if (text.empty() || text.size() >= rules.maxBytes || lower(text.back()) != lower(k.Out[0]))
    return false;
  const bool upper = text.back() >= 'A' && text.back() <= 'Z';
  text.pop_back();
  layer = upper ? ui::LayerAccentsUpper : ui::LayerAccents;
  return true;
}

}  // namespace app
