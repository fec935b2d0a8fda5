// Relative date texts: the date of a message row and how long ago the last mail check was.
#include <absl/time/civil_time.h>

#include <absl/strings/str_format.h>

#include "ui/ui.h"

namespace ui {
namespace {

constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

const char* weekday(absl::CivilDay d) {
  switch (absl::GetWeekday(d)) {
    case absl::Weekday::monday: return "Mon";
    case absl::Weekday::tuesday: return "Tue";
    case absl::Weekday::wednesday: return "Wed";
    case absl::Weekday::thursday: return "Thu";
    case absl::Weekday::friday: return "Fri";
    case absl::Weekday::saturday: return "Sat";
    case absl::Weekday::sunday: return "Sun";
  }
  return "";
}

std::string clock(absl::CivilSecond c) {
  int h = c.hour() % 12;
  return absl::StrFormat("%d:%02d %s", h == 0 ? 12 : h, c.minute(), c.hour() < 12 ? "AM" : "PM");
}

}  // namespace

// A message without a date carries the zero time (the first moment of year 1); anything before
// the second day of year 1 counts as none too. The Unix epoch is a real date.
bool zeroTime(absl::Time t) {
  static const absl::Time year1 = absl::FromCivil(absl::CivilSecond(1, 1, 2), absl::UTCTimeZone());
  return t < year1;
}

std::string When(absl::Time t, absl::Time now, absl::TimeZone loc) {
  if (zeroTime(t)) return "";
  absl::CivilSecond ct = absl::ToCivilSecond(t, loc), cn = absl::ToCivilSecond(now, loc);
  absl::CivilDay dt(ct), dn(cn);
  if (dt == dn) return clock(ct);
  if (now > t && now - t < absl::Hours(144)) return absl::StrFormat("%s %s", weekday(dt), clock(ct));
  const char* month = kMonths[ct.month() - 1];
  if (ct.year() == cn.year()) return absl::StrFormat("%s %d", month, ct.day());
  return absl::StrFormat("%s %d, %d", month, ct.day(), ct.year());
}

std::string Ago(absl::Time t, absl::Time now) {
  absl::Duration d = now - t;
  if (d < absl::Minutes(2)) return "just now";
  if (d < absl::Hours(1)) return absl::StrFormat("%d min ago", absl::ToInt64Minutes(d));
  if (d < absl::Hours(24)) return absl::StrFormat("%dh ago", absl::ToInt64Hours(d));
  if (d < absl::Hours(48)) return "yesterday";
  return absl::StrFormat("%dd ago", absl::ToInt64Hours(d) / 24);
}

}  // namespace ui
