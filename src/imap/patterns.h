// The response patterns of the IMAP client, compiled once (RE2, bytes read as Latin-1 so that a
// name in any encoding still matches).
#pragma once

#include <re2/re2.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "absl/time/time.h"
#include "imap/conn.h"

namespace imap {

const RE2& reExists();    // 1: number of messages
const RE2& reValidity();  // 1: UIDVALIDITY
const RE2& reUID();       // 1: a message's UID
const RE2& reSize();      // 1: RFC822.SIZE
const RE2& reFlags();     // 1: the flags
const RE2& reDate();      // 1: INTERNALDATE
const RE2& reList();      // 1: attributes, 2: the name as sent

// Whether re matches somewhere in text, with up to two captures.
bool match(std::string_view text, const RE2& re, std::string_view* a = nullptr,
           std::string_view* b = nullptr);

// One LIST response: its attributes lower-cased and the mailbox name as the server spells it.
struct listed {
  std::string attrs;
  std::string name;
  bool selectable() const;  // neither \Noselect nor \NonExistent
};
std::optional<listed> parseList(const response& resp);

// An INTERNALDATE text; the zero time when it does not parse.
absl::Time internalDate(std::string_view s);
// One FETCH response of the header command.
Fetched parseFetched(const response& resp);
// The message sequence number of a FETCH response ("* 12 FETCH ..."); 0 for any other.
uint32_t seqOf(std::string_view text);
// The command that lists every mailbox, and its responses as selectable mailboxes, sorted for
// display.
inline constexpr std::string_view kListAll = "LIST \"\" \"*\"";
std::vector<Box> boxesOf(const std::vector<response>& resps);

}  // namespace imap
