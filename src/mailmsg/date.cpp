#include "mailmsg/date.h"

#include <array>
#include <string>
#include <vector>

#include "absl/time/civil_time.h"
#include "base/text.h"
#include "mailmsg/utf8.h"

namespace mailmsg {
namespace {

bool digits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

int number(std::string_view s) {
  int v = 0;
  for (char c : s) v = v * 10 + (c - '0');
  return v;
}

bool alpha(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s) {
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) return false;
  }
  return true;
}

// tokens splits the value at white space and commas, dropping comments.
std::vector<std::string_view> tokens(std::string_view s) {
  std::vector<std::string_view> out;
  int depth = 0;
  size_t start = std::string_view::npos;
  for (size_t i = 0; i <= s.size(); ++i) {
    char c = i < s.size() ? s[i] : ' ';
    bool sep = c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == ',' || c == '(' || c == ')';
    if (sep || depth > 0) {
      if (start != std::string_view::npos) out.push_back(s.substr(start, i - start));
      start = std::string_view::npos;
      if (c == '(') ++depth;
      if (c == ')' && depth > 0) --depth;
      continue;
    }
    if (start == std::string_view::npos) start = i;
  }
  return out;
}

int month(std::string_view t) {
  static constexpr std::array<std::string_view, 12> kMonths = {
      "jan", "feb", "mar", "apr", "may", "jun", "jul", "aug", "sep", "oct", "nov", "dec"};
  if (t.size() < 3) return 0;
  std::string l = base::Lower(t);
  for (size_t i = 0; i < kMonths.size(); ++i) {
    if (l.starts_with(kMonths[i])) return static_cast<int>(i) + 1;
  }
  return 0;
}

// zoneOffset reads "+hhmm", "-hhmm" (also "+hh:mm") or a zone name, in minutes east of UTC.
bool zoneOffset(std::string_view t, int& minutes) {
  if (!t.empty() && (t[0] == '+' || t[0] == '-')) {
    std::string d;
    for (char c : t.substr(1)) {
      if (c != ':') d.push_back(c);
    }
    if (d.size() != 4 || !digits(d)) return false;
    int hh = number(d.substr(0, 2)), mm = number(d.substr(2));
    if (mm > 59) return false;
    minutes = (hh * 60 + mm) * (t[0] == '-' ? -1 : 1);
    return true;
  }
  if (!alpha(t)) return false;
  static constexpr std::array<std::pair<std::string_view, int>, 12> kNamed = {{
      {"ut", 0},
      {"utc", 0},
      {"gmt", 0},
      {"z", 0},
      {"est", -5},
      {"edt", -4},
      {"cst", -6},
      {"cdt", -5},
      {"mst", -7},
      {"mdt", -6},
      {"pst", -8},
      {"pdt", -7},
  }};
  std::string l = base::Lower(t);
  for (const auto& [name, hours] : kNamed) {
    if (l == name) {
      minutes = hours * 60;
      return true;
    }
  }
  // Military letters and other names are too ambiguous to trust: read as -0000.
  minutes = 0;
  return true;
}

// clock reads "hh:mm" or "hh:mm:ss"; fractions of a second are dropped.
bool clock(std::string_view t, int& h, int& m, int& s) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  for (size_t i = 0; i <= t.size(); ++i) {
    if (i == t.size() || t[i] == ':') {
      parts.push_back(t.substr(start, i - start));
      start = i + 1;
    }
  }
  if (parts.size() < 2 || parts.size() > 3) return false;
  if (parts.size() == 3) {
    size_t dot = parts[2].find('.');
    if (dot != std::string_view::npos) parts[2] = parts[2].substr(0, dot);
  }
  for (auto p : parts) {
    if (p.size() < 1 || p.size() > 2 || !digits(p)) return false;
  }
  h = number(parts[0]);
  m = number(parts[1]);
  s = parts.size() == 3 ? number(parts[2]) : 0;
  if (s == 60) s = 59;  // a leap second lands on the second before it
  return h <= 23 && m <= 59 && s <= 59;
}

}  // namespace

base::Result<absl::Time> ParseDate(std::string_view text) {
  auto t = tokens(text);
  size_t i = 0;
  // The weekday is optional and not checked against the date, as the date is what counts.
  if (i < t.size() && alpha(t[i]) && month(t[i]) == 0) ++i;
  if (i + 3 > t.size()) return base::Fail("mail: header could not be parsed");
  if (!digits(t[i]) || t[i].size() > 2) return base::Fail("mail: bad day");
  int day = number(t[i++]);
  int mon = month(t[i++]);
  if (mon == 0) return base::Fail("mail: bad month");
  if (!digits(t[i]) || t[i].size() < 2 || t[i].size() > 4) return base::Fail("mail: bad year");
  int year = number(t[i]);
  if (t[i].size() == 2) year += year < 50 ? 2000 : 1900;
  if (t[i].size() == 3) year += 1900;
  ++i;
  int hh = 0, mm = 0, ss = 0;
  if (i >= t.size()) return base::Fail("mail: bad time");
  // Some mailers write the zone straight after the time: "00:01+0000".
  std::string_view time = t[i++], zone = i < t.size() ? t[i] : std::string_view();
  if (size_t sign = time.find_first_of("+-"); sign != std::string_view::npos) {
    zone = time.substr(sign);
    time = time.substr(0, sign);
  }
  if (!clock(time, hh, mm, ss)) return base::Fail("mail: bad time");
  int offset = 0;
  // A missing zone is read as UTC rather than losing the whole date.
  if (!zone.empty() && !zoneOffset(zone, offset)) return base::Fail("mail: bad zone");
  absl::CivilSecond cs(year, mon, day, hh, mm, ss);
  if (cs.day() != day || cs.month() != mon) return base::Fail("mail: day out of range");
  return absl::FromCivil(cs, absl::UTCTimeZone()) - absl::Minutes(offset);
}

}  // namespace mailmsg
