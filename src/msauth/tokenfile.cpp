// The bytes of tokens.json: our own writer, since the encoding is fixed (compact, sorted keys,
// field order, escapes), and a reader on nlohmann/json that accepts only the same shape.
#include <nlohmann/json.hpp>

#include "base/jsonstr.h"
#include "base/zerotime.h"
#include "msauth/msauth.h"

namespace msauth {

namespace {

using json = nlohmann::json;

// RFC 3339 in UTC with as many fractional digits as the time needs (none for whole seconds).
constexpr char kTimeFormat[] = "%Y-%m-%d%ET%H:%M:%E*SZ";

std::string formatTime(absl::Time t) {
  // A token that was never given an expiry is written as the zero time, as an empty one reads.
  if (t < base::kZeroTime || t == absl::InfiniteFuture()) t = base::kZeroTime;
  return absl::FormatTime(kTimeFormat, t, absl::UTCTimeZone());
}

base::Result<std::string> member(const json& obj, const char* key) {
  auto it = obj.find(key);
  if (it == obj.end() || it->is_null()) return std::string();
  if (!it->is_string()) return base::Fail(std::string("\"") + key + "\" is not a string");
  return it->get<std::string>();
}

base::Result<Token> decodeToken(const json& v) {
  if (!v.is_object()) return base::Fail("an entry is not an object");
  Token t;
  t.Access = PW_TRY(member(v, "Access"));
  t.Refresh = PW_TRY(member(v, "Refresh"));
  t.Scope = PW_TRY(member(v, "Scope"));
  std::string expiry = PW_TRY(member(v, "Expiry"));
  std::string why;
  if (expiry.empty()) {
    t.Expiry = base::kZeroTime;  // no expiry: renewed at its first use
  } else if (!absl::ParseTime(absl::RFC3339_full, expiry, &t.Expiry, &why)) {
    return base::Fail("\"Expiry\" is not a time");
  }
  return t;
}

}  // namespace

std::string encodeTable(const Table& t) {
  std::string out = "{";
  bool first = true;
  for (const auto& [name, tok] : t) {
    if (!first) out += ',';
    first = false;
    base::AppendJSONString(out, name);
    out += ":{\"Access\":";
    base::AppendJSONString(out, tok.Access);
    out += ",\"Refresh\":";
    base::AppendJSONString(out, tok.Refresh);
    out += ",\"Expiry\":";
    base::AppendJSONString(out, formatTime(tok.Expiry));
    if (!tok.Scope.empty()) {
      out += ",\"Scope\":";
      base::AppendJSONString(out, tok.Scope);
    }
    out += '}';
  }
  out += '}';
  return out;
}

base::Result<Table> decodeTable(std::string_view text) {
  json j = json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (j.is_discarded()) return base::Fail("not JSON");
  if (!j.is_object()) return base::Fail("not a JSON object");
  Table t;
  for (const auto& [name, v] : j.items()) {
    auto tok = decodeToken(v);
    if (!tok) return std::unexpected(tok.error());
    t[name] = std::move(*tok);
  }
  return t;
}

}  // namespace msauth
