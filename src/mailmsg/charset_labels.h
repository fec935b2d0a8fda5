// The table behind the character-set decoder: browser labels to encodings to ICU converters.
#pragma once

#include <span>
#include <string_view>

namespace mailmsg {

struct LabelEntry {
  std::string_view key;
  std::string_view value;
};

// labelTable is every label browsers accept with its encoding, sorted by label.
std::span<const LabelEntry> labelTable();

// encodingForLowerLabel looks up an already lower-cased, trimmed label; empty when unknown.
std::string_view encodingForLowerLabel(std::string_view label);

// converterOf names the ICU converter of an encoding; empty for the few the decoder handles
// itself ("replacement", "x-user-defined", "ISO-8859-16").
std::string_view converterOf(std::string_view encoding);

}  // namespace mailmsg
