// Typing on the on-screen keyboard: how a key changes the text and the keyboard's layer. Every
// screen that takes typed text goes through these two functions, so each gets the same keys,
// the accent layers and whole UTF-8 characters without code of its own.
#pragma once

#include <cstddef>
#include <string>

#include "ui/ui.h"

namespace app {

// Whether the keyboard turns to upper case by itself where a sentence begins.
enum class Capitals { Never, Sentences };

// A typing screen's rules: the most bytes its text may hold, and its capitals.
struct TypingRules {
  size_t maxBytes;
  Capitals capitals;
};

// One key tapped: text grows by the key's whole output when it fits in maxBytes (a key adds
// all its bytes or none, so no character is ever cut), DEL removes the last whole character,
// CLEAR empties the text, "123"/"ABC" and SHIFT change the layer. Upper case lasts one
// character, on the letters as on the accents.
void TypeKey(std::string& text, int& layer, const ui::Key& k, const TypingRules& rules);

// A hold on key k, which its touch-down has just typed: when k is a letter of the letter
// layers, that letter is taken back and the accent layer of its case opens. True when it did;
// a hold anywhere else changes nothing. The letter typed is known to be the text's last only
// while the text is below its limit, so a full text is left alone.
bool HoldKey(std::string& text, int& layer, const ui::Key& k, const TypingRules& rules);

}  // namespace app
