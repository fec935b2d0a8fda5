// The known addresses a recipient is suggested from.
#include <algorithm>
#include <map>
#include <utility>

#include "app/recipients.h"
#include "base/text.h"

namespace app {

namespace {

struct seen {
  ui::RecipientRow row;
  absl::Time when = base::kZeroTime;
};

// Whether the address, or a word of the name, begins with prefix, ignoring case.
bool matches(const ui::RecipientRow& r, std::string_view prefix) {
  if (prefix.empty() || base::StartsWithFold(r.Addr, prefix)) return true;
  std::string_view name = r.Name;
  for (size_t i = 0; i < name.size();) {
    while (i < name.size() && (name[i] == ' ' || name[i] == '"')) ++i;
    if (base::StartsWithFold(name.substr(i), prefix)) return true;
    i = name.find(' ', i);
  }
  return false;
}

}  // namespace

std::vector<ui::RecipientRow> Suggest(const saved& st, std::string_view user, std::string_view prefix) {
  const std::string own = base::Lower(user);
  const std::string mine = boxKey(std::string(user), "");
  // Every mailbox of the account: its key starts with the address and the NUL after it.
  const std::string_view keyStart = std::string_view(mine).substr(0, user.size() + 1);
  std::map<std::string, seen> by;  // by lower-cased address
  auto note = [&](const std::string& name, const std::string& addr, absl::Time when) {
    if (addr.empty() || addr.find('@') == std::string::npos) return;
    std::string key = base::Lower(addr);
    if (key == own) return;
    auto [it, fresh] = by.try_emplace(key);
    if (fresh || when > it->second.when) {
      // The newest sighting gives the spelling and the name; a name is never lost to none.
      std::string keepName = name.empty() && !fresh ? it->second.row.Name : name;
      it->second = {{keepName, addr}, when};
    } else if (it->second.row.Name.empty()) {
      it->second.row.Name = name;
    }
  };
  for (const auto& [key, b] : st.Boxes) {
    if (!key.starts_with(keyStart)) continue;
    for (const Msg& m : b.Msgs) {
      if (base::EqualFold(m.Addr, user)) {
        for (const std::string& a : m.To) note("", a, m.Date);
        for (const std::string& a : m.Cc) note("", a, m.Date);
        continue;
      }
      note(m.From != m.Addr ? m.From : "", m.Addr, m.Date);
      if (!m.ReplyTo.empty()) note("", m.ReplyTo, m.Date);
    }
  }
  std::vector<std::pair<std::string, seen>> all;  // with the lower-cased address
  for (auto& [key, s] : by)
    if (matches(s.row, prefix)) all.emplace_back(key, std::move(s));
  // Newest first, then by address: a plain sort with the address as the last key, since
  // std::stable_sort trips a deprecation of clang 19 in libstdc++ 12.
  std::sort(all.begin(), all.end(), [](const auto& a, const auto& b) {
    return a.second.when != b.second.when ? a.second.when > b.second.when : a.first < b.first;
  });
  std::vector<ui::RecipientRow> out;
  out.reserve(all.size());
  for (auto& [key, s] : all) out.push_back(std::move(s.row));
  return out;
}

}  // namespace app
