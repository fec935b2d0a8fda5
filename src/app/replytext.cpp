// The texts of a reply: the ready-made answers file, the subject, the quoted message and the
// typing rules of the on-screen keyboard.
#include <algorithm>
#include <cstdio>
#include <fstream>

#include "absl/strings/str_cat.h"
#include "absl/strings/str_join.h"
#include "base/text.h"
#include "app/app.h"
#include "app/reply.h"

namespace app {

// The answers used when replies.txt cannot be opened or yields no usable line.
const std::vector<std::string> kBuiltInReplies = {
    "Thanks, got it.",
    "Yes, that works for me.",
    "Sorry, that doesn't work for me.",
    "I'll reply properly later today.",
    "Could you call me when you have a moment?",
    "Received, thank you.",
};

namespace {

// A line of replies.txt longer than this ends the reading, keeping what was read before it.
constexpr size_t kMaxLine = 64 * 1024;

// The UTF-8 byte order mark, removed from the front of any line before trimming.
constexpr std::string_view kBOM = "\xEF\xBB\xBF";

}  // namespace

// Reads byte by byte so that an endless line can be stopped after kMaxLine bytes instead of being
// buffered whole.
std::vector<std::string> LoadReplies(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  if (!f) return kBuiltInReplies;
  std::vector<std::string> out;
  std::string line;
  char c;
  bool tooLong = false;
  auto take = [&] {
    // Lines ending in CR LF lose the CR, so Windows-edited files give the same answers.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::string_view s = line;
    if (s.starts_with(kBOM)) s.remove_prefix(kBOM.size());
    s = base::TrimSpace(s);
    // Lines past the ninth kept answer are still read but dropped.
    if (!s.empty() && s[0] != '#' && out.size() < kMaxReplies) out.emplace_back(s);
    line.clear();
  };
  while (f.get(c)) {
    if (c == '\n') {
      take();
      continue;
    }
    // Checked before appending: once a line holds kMaxLine bytes and another non-newline byte
    // follows, reading stops and that partial line is discarded.
    if (line.size() >= kMaxLine) {
      tooLong = true;
      break;
    }
    line.push_back(c);
  }
  // A last line without a trailing newline still counts, unless reading stopped on an overlong
  // line.
  if (!tooLong && !line.empty()) take();
  // A file holding only comments and blank lines falls back to the built-ins.
  return out.empty() ? kBuiltInReplies : out;
}

std::string reSubject(std::string_view subject) {
  std::string_view s = base::TrimSpace(subject);
  // Case is ignored, so "RE: lunch" stays as it is, while "  Lunch " becomes "Re: Lunch".
  if (base::StartsWithFold(s, "re:")) return std::string(s);
  return "Re: " + std::string(s);
}

std::string replyAddress(const Msg& m) { return m.ReplyTo.empty() ? m.Addr : m.ReplyTo; }

std::vector<std::string> replyAllCc(const Msg& m, std::string_view own) {
  std::vector<std::string> out;
  const std::string to = replyAddress(m);
  auto known = [&](std::string_view a) {
    if (base::EqualFold(a, own) || base::EqualFold(a, to)) return true;
    return std::any_of(out.begin(), out.end(), [&](const std::string& o) { return base::EqualFold(a, o); });
  };
  // To comes before Cc. With own "a@x", no Reply-To, Addr "b@y", To {"A@X", "c@z"} and Cc {"C@Z"},
  // the result is {"c@z"}.
  for (const auto* list : {&m.To, &m.Cc})
    for (const std::string& a : *list)
      if (!a.empty() && !known(a)) out.push_back(a);
  return out;
}

replyMenu replyChoices(const Msg& m, std::string_view own, bool all) {
  const std::string to = replyAddress(m);
  replyMenu menu;
  menu.Rows = {
      {"Quick reply", "Pick one of your ready-made answers."},
      {"Type a reply", "Write a short answer on an on-screen keyboard."},
      {"Handwrite a reply", "Write with the pen. Your handwriting is sent as a picture."},
  };
  // Below the three ways, so that none of them moves when the message had other recipients.
  const std::vector<std::string> others = replyAllCc(m, own);
  // A request for reply-to-all is ignored when nobody else would receive it.
  all = all && !others.empty();
  if (!others.empty()) {
    const std::string names = absl::StrJoin(others, ", ");
    // The fourth row offers the opposite of the current choice.
    if (all)
      menu.Rows.push_back({absl::StrCat("Reply only to ", to), absl::StrCat("Leave out the others: ", names, ".")});
    else
      menu.Rows.push_back({"Reply to all", absl::StrCat("Send it to ", to, " and, in Cc, to ", names, ".")});
  }
  menu.Title = all ? "Reply to all" : absl::StrCat("Reply to ", m.From);
  menu.Closing = all ? absl::StrCat("The reply goes to ", to, " and ", others.size(),
                                    others.size() == 1 ? " other" : " others")
                     : absl::StrCat("The reply goes only to ", to);
  absl::StrAppend(&menu.Closing, ", from ", std::string(own),
                  ". You will see it in full and confirm before anything is sent.");
  return menu;
}

mailout::Forwarded forwardSummary(const Msg& m, absl::TimeZone loc) {
  mailout::Forwarded f;
  f.From = m.From;
  // The address is added only when it differs from the display name.
  if (!m.Addr.empty() && m.Addr != m.From) absl::StrAppend(&f.From, " <", m.Addr, ">");
  // A zero date leaves Date empty instead of writing a meaningless date.
  if (m.Date != base::kZeroTime) f.Date = envelopeDate(m.Date, loc);
  f.Subject = m.Subject;
  f.To = absl::StrJoin(m.To, ", ");
  for (const article::Block& b : m.Blocks) {
    // Picture blocks and empty text blocks are skipped; the remaining text blocks are joined with
    // a blank line.
    if (!b.Image.empty() || b.Text.empty()) continue;
    if (!f.Text.empty()) f.Text += "\n\n";
    f.Text += b.Text;
  }
  // Only the beginning was fetched: the reader is told the rest is missing.
  if (m.Cut) f.Text += "\n\n[...]";
  return f;
}

std::string quote(const Msg& m, absl::TimeZone loc) {
  std::string name = m.From;
  if (!m.Addr.empty() && m.Addr != m.From) name += " <" + m.Addr + ">";
  std::string q = "On " + envelopeDate(m.Date, loc) + ", " + name + " wrote:\n";
  size_t total = 0;
  for (const article::Block& b : m.Blocks) {
    if (!b.Image.empty()) continue;
    // The running total includes the block before it is checked. With blocks of 2000 and 1500
    // bytes, the second brings the total to 3500, so "> [...]" replaces it.
    total += b.Text.size();
    if (total > kQuoteLimit) {
      q += "> [...]\n";
      break;
    }
    q += "> " + b.Text + "\n>\n";
  }
  while (!q.empty() && (q.back() == '>' || q.back() == '\n')) q.pop_back();
  return q + "\n";
}

void typeReplyKey(std::string& text, int& layer, const ui::Key& k) {
  TypeKey(text, layer, k, kReplyTyping);
}

}  // namespace app
