// The texts of a reply: the ready-made answers file, the subject, the quoted message and the
// typing rules of the on-screen keyboard.
#include <cstdio>
#include <fstream>

#include "base/text.h"
#include "app/app.h"
#include "app/reply.h"

namespace app {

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

constexpr std::string_view kBOM = "\xEF\xBB\xBF";

}  // namespace

std::vector<std::string> LoadReplies(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  if (!f) return kBuiltInReplies;
  std::vector<std::string> out;
  std::string line;
  char c;
  bool tooLong = false;
  auto take = [&] {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::string_view s = line;
    if (s.starts_with(kBOM)) s.remove_prefix(kBOM.size());
    s = base::TrimSpace(s);
    if (!s.empty() && s[0] != '#' && out.size() < kMaxReplies) out.emplace_back(s);
    line.clear();
  };
  while (f.get(c)) {
    if (c == '\n') {
      take();
      continue;
    }
    if (line.size() >= kMaxLine) {
      tooLong = true;
      break;
    }
    line.push_back(c);
  }
  if (!tooLong && !line.empty()) take();
  return out.empty() ? kBuiltInReplies : out;
}

std::string reSubject(std::string_view subject) {
  std::string_view s = base::TrimSpace(subject);
  if (base::StartsWithFold(s, "re:")) return std::string(s);
  return "Re: " + std::string(s);
}

std::string replyAddress(const Msg& m) { return m.ReplyTo.empty() ? m.Addr : m.ReplyTo; }

std::string quote(const Msg& m, absl::TimeZone loc) {
  std::string name = m.From;
  if (!m.Addr.empty() && m.Addr != m.From) name += " <" + m.Addr + ">";
  std::string q = "On " + envelopeDate(m.Date, loc) + ", " + name + " wrote:\n";
  size_t total = 0;
  for (const article::Block& b : m.Blocks) {
    if (!b.Image.empty()) continue;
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
