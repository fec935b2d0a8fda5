// Listing the mailboxes and fetching the newest messages of one of them: headers of all in one
// command, then one command per wanted body, newest first. The mailbox is opened read-only
// (EXAMINE) and bodies are fetched with BODY.PEEK, so fetching never marks mail as read.
#include <algorithm>
#include <map>
#include <set>

#include "absl/time/civil_time.h"
#include "base/zerotime.h"
#include "imap/imap.h"
#include "imap/patterns.h"
#include "imap/text.h"

namespace imap {

namespace {

// Attributes that make a mailbox one of the server's own (RFC 6154 special-use, Gmail's too).
constexpr std::string_view kSpecialUse[] = {"\\all",       "\\drafts",  "\\sent",
                                            "\\junk",      "\\trash",   "\\important",
                                            "\\flagged",   "\\archive"};

constexpr std::string_view kHeaderFields =
    "BODY.PEEK[HEADER.FIELDS (FROM TO CC SUBJECT DATE MESSAGE-ID REPLY-TO REFERENCES)]";

// Body commands go out ahead of their replies while the bytes those will bring stay within this
// window, so that a slow link carries a whole round trip's worth however small the messages are
// (a hotspot's 5 Mbit/s over 150 ms holds about 94 KB, a Wi-Fi's 50 Mbit/s over 40 ms about
// 250 KB; this leaves room for faster ones). One command is always on its way, and the count
// ahead is bounded too, so that a server is never handed an unbounded queue.
constexpr int64_t kBytesAhead = 2 << 20;
constexpr size_t kMostAhead = 64;

uint32_t lastNumber(const std::vector<response>& resps, const RE2& re) {
  uint32_t v = 0;
  for (const response& resp : resps) {
    std::string_view digits;
    if (match(resp.text, re, &digits)) v = base::ParseDecimal<uint32_t>(digits).value_or(0);
  }
  return v;
}

}  // namespace

bool GmailHost(const Account& account) {
  return contains(account.Host, "gmail") || contains(account.Host, "googlemail");
}

std::optional<listed> parseList(const response& resp) {
  std::string_view attrs, name;
  if (!match(resp.text, reList(), &attrs, &name)) return std::nullopt;
  listed out;
  out.attrs = base::Lower(attrs);
  out.name = resp.literals.empty() ? unquote(name) : resp.literals.front();
  return out;
}

bool listed::selectable() const {
  return !contains(attrs, "\\noselect") && !contains(attrs, "\\nonexistent");
}

std::vector<Box> boxesOf(const std::vector<response>& resps) {
  std::vector<Box> boxes;
  for (const response& resp : resps) {
    auto l = parseList(resp);
    if (!l || !l->selectable()) continue;
    Box b{l->name, utf7(l->name), BoxKind::Folder};
    for (std::string_view prefix : {"[Gmail]/", "[Google Mail]/"}) {
      if (b.Label.starts_with(prefix)) {
        b.Label.erase(0, prefix.size());
        b.Kind = BoxKind::System;
        break;
      }
    }
    for (std::string_view attr : kSpecialUse) {
      if (contains(l->attrs, attr)) b.Kind = BoxKind::System;
    }
    if (base::EqualFold(b.Name, "INBOX")) {
      b.Label = "Inbox";
      b.Kind = BoxKind::Inbox;
    }
    boxes.push_back(std::move(b));
  }
  // Sorted by kind, then label ignoring case; equal ones keep the server's order (the index is
  // the last key: std::stable_sort trips a deprecation in some standard libraries).
  struct keyed {
    BoxKind kind;
    std::string label;
    size_t at;
    auto operator<=>(const keyed&) const = default;
  };
  std::vector<keyed> keys;
  for (size_t i = 0; i < boxes.size(); ++i) keys.push_back({boxes[i].Kind, base::Lower(boxes[i].Label), i});
  std::sort(keys.begin(), keys.end());
  std::vector<Box> sorted;
  sorted.reserve(boxes.size());
  for (const keyed& k : keys) sorted.push_back(std::move(boxes[k.at]));
  return sorted;
}

base::Result<std::vector<Box>> Conn::Boxes() {
  auto rep = command(kListAll);
  PW_TRY(rep.err);
  return boxesOf(rep.resps);
}

absl::Time internalDate(std::string_view s) {
  // " 5-Dec-2026 10:11:12 +0100": day padded with a space, English month, numeric zone.
  static constexpr std::string_view months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  std::string padded;
  if (s.size() == 25 && s.size() > 1 && s[1] == '-') {  // a one-digit day sent without its pad
    padded = " " + std::string(s);
    s = padded;
  }
  if (s.size() != 26 || s[2] != '-' || s[6] != '-' || s[11] != ' ' || s[14] != ':' ||
      s[17] != ':' || s[20] != ' ' || (s[21] != '+' && s[21] != '-')) {
    return base::kZeroTime;
  }
  auto num = [&](size_t at, size_t len) -> int {
    int v = 0;
    for (size_t i = at; i < at + len; ++i) {
      if (s[i] < '0' || s[i] > '9') return -1;
      v = v * 10 + (s[i] - '0');
    }
    return v;
  };
  const int day = s[0] == ' ' ? num(1, 1) : num(0, 2);
  int month = 0;
  for (int i = 0; i < 12; ++i) {
    if (base::EqualFold(s.substr(3, 3), months[i])) month = i + 1;
  }
  const int year = num(7, 4), hh = num(12, 2), mm = num(15, 2), ss = num(18, 2);
  const int zh = num(22, 2), zm = num(24, 2);
  if (day < 1 || month == 0 || year < 0 || hh < 0 || hh > 23 || mm < 0 || mm > 59 || ss < 0 ||
      ss > 59 || zh < 0 || zm < 0 || zm > 59) {
    return base::kZeroTime;
  }
  const absl::CivilSecond civil(year, month, day, hh, mm, ss);
  if (civil.day() != day) return base::kZeroTime;  // 31-Feb and the like
  const int offset = (s[21] == '-' ? -1 : 1) * (zh * 3600 + zm * 60);
  return absl::FromCivil(civil, absl::UTCTimeZone()) - absl::Seconds(offset);
}

Fetched parseFetched(const response& resp) {
  Fetched f;
  std::string_view v;
  if (match(resp.text, reUID(), &v)) f.UID = base::ParseDecimal<uint32_t>(v).value_or(0);
  if (match(resp.text, reSize(), &v)) f.Size = base::ParseDecimal<uint32_t>(v).value_or(0);
  if (match(resp.text, reFlags(), &v)) {
    const std::string flags = base::Lower(v);
    f.Seen = contains(flags, "\\seen");
    f.Answered = contains(flags, "\\answered");
  }
  if (match(resp.text, reDate(), &v)) f.Date = internalDate(v);
  if (!resp.literals.empty()) f.Header = resp.literals.back();
  f.Labels = labels(resp.text);
  return f;
}

uint32_t seqOf(std::string_view text) {
  if (!text.starts_with("* ")) return 0;
  text.remove_prefix(2);
  const size_t end = text.find(' ');
  if (end == std::string_view::npos || text.substr(end + 1, 5) != "FETCH") return 0;
  return base::ParseDecimal<uint32_t>(text.substr(0, end)).value_or(0);
}

base::Status Conn::bodies(const std::vector<Fetched*>& wanted,
                          const std::function<void(Fetched&)>& arrived) {
  // The replies still come one command after the other, and the first failure ends the work.
  std::map<uint32_t, Fetched*> byUID;
  for (Fetched* f : wanted) byUID[f->UID] = f;
  std::vector<std::string> tags;
  int64_t ahead = 0;  // announced bytes of the commands sent and not yet answered
  for (size_t i = 0; i < wanted.size(); ++i) {
    while (tags.size() < wanted.size() &&
           (tags.size() == i || (ahead < kBytesAhead && tags.size() < i + kMostAhead))) {
      const Fetched& f = *wanted[tags.size()];
      const std::string item = f.Size > lim.partial
                                   ? absl::StrFormat("BODY.PEEK[]<0.%d>", lim.partial)
                                   : std::string("BODY.PEEK[]");
      if (tags.empty()) c->SetDeadline(base::Clock::now() + lim.command);
      tags.push_back(PW_TRY(send(absl::StrFormat("UID FETCH %d (%s)", f.UID, item))));
      ahead += std::min(f.Size, lim.partial);
    }
    if (wanted[i]->Size > lim.partial) wanted[i]->Partial = true;
    replies rep = collect(tags[i]);
    ahead -= std::min(wanted[i]->Size, lim.partial);
    PW_TRY(rep.err);
    for (response& resp : rep.resps) {
      if (resp.literals.empty() || !contains(resp.text, " FETCH ")) continue;
      // A reply names its message; one without a UID belongs to the command it answers. An
      // unsolicited FETCH of a message not asked for is ignored.
      Fetched* f = wanted[i];
      if (std::string_view uid; match(resp.text, reUID(), &uid)) {
        auto it = byUID.find(base::ParseDecimal<uint32_t>(uid).value_or(0));
        if (it == byUID.end()) continue;
        f = it->second;
      }
      f->Raw = std::move(resp.literals.back());
      // The server may send more than it announced: whatever the cause, a cut body is Partial.
      if (static_cast<int64_t>(f->Raw.size()) > lim.partial) {
        f->Raw.resize(lim.partial);
        f->Partial = true;
      }
    }
    if (arrived && !wanted[i]->Raw.empty()) arrived(*wanted[i]);
  }
  return base::Ok();
}

Conn::opening Conn::open(const Account& account, const std::string& mailbox, const Want& want) {
  opening o{send(absl::StrFormat("EXAMINE %s", quote(mailbox.empty() ? "INBOX" : mailbox))), {}};
  if (!o.examine || want.held.empty()) return o;
  // The flags and sizes of the held messages and of every newer one, in the same round trip:
  // together with the count they tell what is new, what has gone and what was re-flagged,
  // without a header crossing again. Read only when the validity is still the held one.
  const uint32_t oldest = *std::min_element(want.held.begin(), want.held.end());
  if (auto t = send(absl::StrFormat("UID FETCH %d:* (UID FLAGS RFC822.SIZE%s)", oldest,
                                    GmailHost(account) ? " X-GM-LABELS" : ""))) {
    o.flags = *t;
  }
  return o;
}

namespace {

// Every FETCH response with a UID, by sequence number, within [first, last].
void bySeq(const std::vector<response>& resps, uint32_t first, uint32_t last,
           std::map<uint32_t, Fetched>& out) {
  for (const response& resp : resps) {
    const uint32_t seq = seqOf(resp.text);
    if (seq < first || seq > last || !match(resp.text, reUID())) continue;
    // A later answer with the header completes what the flags told; a flags-only one (a change
    // the server reports on its own) must not take a header's place.
    Fetched f = parseFetched(resp);
    auto [it, added] = out.try_emplace(seq, f);
    if (!added && (!f.Header.empty() || it->second.Header.empty())) it->second = std::move(f);
  }
}

}  // namespace

std::pair<Result, base::Status> Conn::Latest(const Account& account, const std::string& mailbox,
                                             int n, const Want& want, const Arrived& arrived) {
  return latest(open(account, mailbox, want), account, n, want, arrived);
}

std::pair<Result, base::Status> Conn::latest(const opening& o, const Account& account, int n,
                                             const Want& want, const Arrived& arrived) {
  Result res;
  if (!o.examine) return {std::move(res), std::unexpected(o.examine.error())};
  auto rep = collect(*o.examine);
  // The flags' answer comes after the mailbox's, whatever the mailbox's was.
  replies flags;
  if (o.flags) flags = collect(*o.flags);
  if (!rep.err) return {std::move(res), rep.err};
  const uint32_t count = lastNumber(rep.resps, reExists());
  res.Validity = lastNumber(rep.resps, reValidity());
  if (count == 0 || n <= 0) return {std::move(res), base::Ok()};

  const std::string extra = GmailHost(account) ? " X-GM-LABELS" : "";
  const uint32_t first = count > static_cast<uint32_t>(n) ? count - static_cast<uint32_t>(n) + 1 : 1;
  std::map<uint32_t, Fetched> window;  // by sequence number
  uint32_t headersTo = count;          // the window's messages from first to here need headers
  std::vector<uint32_t> fresh;         // and these UIDs, which arrived after the held ones
  if (o.flags && flags.err && res.Validity != 0 && res.Validity == want.validity) {
    bySeq(flags.resps, first, count, window);
    // The flags reach back to the oldest held message; older ones that have moved into the
    // window since (the window's messages were deleted) are not known yet.
    headersTo = window.empty() ? count : window.begin()->first - 1;
    const std::set<uint32_t> held(want.held.begin(), want.held.end());
    for (const auto& [seq, f] : window)
      if (!held.contains(f.UID)) fresh.push_back(f.UID);
  }
  const std::string items = "(UID FLAGS INTERNALDATE RFC822.SIZE" + extra + " " + std::string(kHeaderFields) + ")";
  if (headersTo >= first) {
    rep = cmd("FETCH %d:%d %s", first, headersTo, items);
    if (!rep.err) return {std::move(res), rep.err};
    bySeq(rep.resps, first, headersTo, window);
  }
  if (!fresh.empty()) {
    rep = cmd("UID FETCH %s %s", uidSet(fresh), items);
    if (!rep.err) return {std::move(res), rep.err};
    bySeq(rep.resps, first, count, window);
  }
  // Newest arrival first.
  for (auto it = window.rbegin(); it != window.rend(); ++it) res.Msgs.push_back(std::move(it->second));

  std::vector<Fetched*> wanted;
  for (Fetched& f : res.Msgs) {
    if (want(f.UID)) wanted.push_back(&f);
  }
  std::function<void(Fetched&)> each;
  if (arrived) each = [&arrived, v = res.Validity](Fetched& f) { arrived(v, f); };
  auto st = bodies(wanted, each);
  return {std::move(res), st};
}

std::vector<std::string> labels(std::string_view text) {
  std::vector<std::string> out;
  constexpr std::string_view kItem = "X-GM-LABELS (";
  size_t i = text.find(kItem);
  if (i == std::string_view::npos) return out;
  i += kItem.size();
  for (;;) {
    while (i < text.size() && text[i] == ' ') ++i;
    if (i >= text.size() || text[i] == ')') break;
    std::string item;
    if (text[i] == '"') {
      size_t j = i + 1;
      while (j < text.size() && text[j] != '"') j += text[j] == '\\' ? 2 : 1;
      if (j >= text.size()) break;  // no closing quote: keep what was read
      item = unquote(text.substr(i, j - i + 1));
      i = j + 1;
    } else {
      const size_t j = text.find_first_of(" )", i);
      if (j == std::string_view::npos) break;
      item = std::string(text.substr(i, j - i));
      i = j;
    }
    std::string label = utf7(item);
    label.erase(0, label.find_first_not_of('\\') == std::string::npos
                       ? label.size()
                       : label.find_first_not_of('\\'));
    if (label != item) {
      // System labels (\Inbox, \Sent, \Draft) repeat what the mailbox list already says.
      const std::string l = base::Lower(label);
      if (l == "sent" || l == "draft" || l == "inbox") continue;
    }
    if (!label.empty()) out.push_back(std::move(label));
  }
  return out;
}

}  // namespace imap
