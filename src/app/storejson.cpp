// mail.json: our own writer, because the file's bytes are fixed (field order, left-out fields,
// escapes, times), and a reader on nlohmann/json that accepts any JSON of the same shape.
#include <charconv>
#include <cstdio>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "absl/time/civil_time.h"
#include "app/store.h"
#include "base/files.h"
#include "base/jsonstr.h"
#include "base/text.h"

namespace app {

namespace {

// The most a mail.json may hold; a larger file is not ours and is not read into memory.
constexpr size_t kMaxStoreBytes = 512u << 20;

// The zone is built once, on the first call, and then shared by every later time conversion in
// this file. A function-local static is initialised only once even when several threads call it.
const absl::TimeZone& utc() {
  static const absl::TimeZone z = absl::UTCTimeZone();
  return z;
}

// The zero time stands for "none"; in the file it is midnight UTC of 1 January of year 1.
constexpr char kZeroTime[] = "0001-01-01T00:00:00Z";

class writer {
 public:
  std::string out;

  void str(std::string_view s) { base::AppendJSONString(out, s); }

  // Writes t as a quoted RFC 3339 UTC time: whole seconds, then any fraction of a second with its
  // trailing zeros dropped, then Z. A time at or before the zero time, or past year 9999, is
  // written as kZeroTime, so every year in the file has four digits for getTime to parse back.
  void time(absl::Time t) {
    absl::CivilSecond cs = absl::ToCivilSecond(t, utc());
    if (t <= base::kZeroTime || cs.year() > 9999) {
      out += '"';
      out += kZeroTime;
      out += '"';
      return;
    }
    char buf[40];
    std::snprintf(buf, sizeof buf, "\"%04d-%02d-%02dT%02d:%02d:%02d", static_cast<int>(cs.year()),
                  cs.month(), cs.day(), cs.hour(), cs.minute(), cs.second());
    out += buf;
    // ns is the part of t below a whole second: t minus its civil second, which is rounded down.
    // For example, 250 ms past a second prints ".250000000", which the loop below trims to ".25".
    int64_t ns = absl::ToInt64Nanoseconds(t - absl::FromCivil(cs, utc()));
    if (ns > 0) {
      std::snprintf(buf, sizeof buf, ".%09lld", static_cast<long long>(ns));
      std::string frac = buf;
      while (frac.back() == '0') frac.pop_back();
      out += frac;
    }
    out += "Z\"";
  }

  // A key of an object: the comma before all but the first.
  void key(bool& first, std::string_view k) {
    if (!first) out += ',';
    first = false;
    str(k);
    out += ':';
  }

  // One of the file's own field names, which never need an escape: written without looking.
  void field(bool& first, std::string_view k) {
    if (!first) out += ',';
    first = false;
    out += '"';
    out += k;
    out += "\":";
  }

  void num(int64_t v) {
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, r.ptr);
  }
  void boolean(bool v) { out += v ? "true" : "false"; }

  // Heading and Image are written only when set, and Text always. getBool and getStr read a
  // missing field as false or empty, so a block reads back the same.
  void block(const article::Block& b) {
    bool first = true;
    out += '{';
    if (b.Heading) field(first, "Heading"), boolean(true);
    if (!b.Image.empty()) field(first, "Image"), str(b.Image);
    field(first, "Text"), str(b.Text);
    out += '}';
  }

  template <class T, class F>
  void list(const std::vector<T>& v, F each) {
    // An empty vector is written as null, not []. field treats null as missing, so eachOf and
    // strings read both back as an empty vector.
    if (v.empty()) {
      out += "null";
      return;
    }
    out += '[';
    for (size_t i = 0; i < v.size(); i++) {
      if (i) out += ',';
      each(v[i]);
    }
    out += ']';
  }

  // The order of calls here is the order of fields in the file. UID, From, Subject, Date and
  // Replied are always written. Every other field is left out when it is empty, false or the zero
  // time, and readMsg gives it that same default.
  void msg(const Msg& m) {
    bool first = true;
    out += '{';
    field(first, "UID"), num(m.UID);
    field(first, "From"), str(m.From);
    if (!m.Addr.empty()) field(first, "Addr"), str(m.Addr);
    field(first, "Subject"), str(m.Subject);
    field(first, "Date"), time(m.Date);
    if (m.Unread) field(first, "Unread"), boolean(true);
    if (m.Opened) field(first, "Opened"), boolean(true);
    if (!m.Blocks.empty()) field(first, "Blocks"), list(m.Blocks, [&](const auto& b) { block(b); });
    if (!m.Attach.empty()) field(first, "Attach"), list(m.Attach, [&](const auto& s) { str(s); });
    if (!m.Labels.empty()) field(first, "Labels"), list(m.Labels, [&](const auto& s) { str(s); });
    if (!m.Files.empty()) {
      field(first, "Files");
      list(m.Files, [&](const SavedFile& f) {
        bool ff = true;
        out += '{';
        field(ff, "Name"), str(f.Name);
        field(ff, "Path"), str(f.Path);
        out += '}';
      });
    }
    if (!m.Links.empty()) {
      field(first, "Links");
      list(m.Links, [&](const mailmsg::Link& l) {
        bool lf = true;
        out += '{';
        field(lf, "Text"), str(l.Text);
        field(lf, "URL"), str(l.URL);
        out += '}';
      });
    }
    if (!m.Saved.empty()) {
      field(first, "Saved");
      bool sf = true;
      out += '{';
      // Saved is a std::map, so its keys come out sorted. The same message therefore always gives
      // the same bytes.
      for (const auto& [k, v] : m.Saved) key(sf, k), boolean(v);
      out += '}';
    }
    if (!m.MsgID.empty()) field(first, "MsgID"), str(m.MsgID);
    if (!m.Refs.empty()) field(first, "Refs"), str(m.Refs);
    if (!m.ReplyTo.empty()) field(first, "ReplyTo"), str(m.ReplyTo);
    if (!m.To.empty()) field(first, "To"), list(m.To, [&](const auto& s) { str(s); });
    if (!m.Cc.empty()) field(first, "Cc"), list(m.Cc, [&](const auto& s) { str(s); });
    field(first, "Replied"), time(m.Replied);
    if (m.Written != base::kZeroTime) field(first, "Written"), time(m.Written);
    if (m.Cut) field(first, "Cut"), boolean(true);
    if (m.HasBody) field(first, "HasBody"), boolean(true);
    out += '}';
  }

  void mailbox(const imap::Box& b) {
    bool first = true;
    out += '{';
    field(first, "Name"), str(b.Name);
    field(first, "Label"), str(b.Label);
    // Kind is stored as its integer value. When reading, boxKind turns any value it does not know
    // into Folder.
    field(first, "Kind"), num(static_cast<int>(b.Kind));
    out += '}';
  }
};

// A value of the wrong type anywhere makes the file unreadable as a whole.
struct badShape : std::runtime_error {
  badShape() : std::runtime_error("mail.json: unexpected shape") {}
};

using json = nlohmann::json;

const json* field(const json& obj, const char* k) {
  auto it = obj.find(k);
  // A null value counts as missing, so every getter and eachOf gives its default for null just as
  // for an absent key. The pointer it returns points into obj and is valid only while obj lives.
  return it == obj.end() || it->is_null() ? nullptr : &*it;
}

std::string getStr(const json& obj, const char* k) {
  const json* v = field(obj, k);
  if (!v) return "";
  if (!v->is_string()) throw badShape();
  return v->get<std::string>();
}

bool getBool(const json& obj, const char* k) {
  const json* v = field(obj, k);
  if (!v) return false;
  if (!v->is_boolean()) throw badShape();
  return v->get<bool>();
}

template <class T>
T getInt(const json& obj, const char* k) {
  const json* v = field(obj, k);
  if (!v) return 0;
  if (v->is_number_unsigned()) {
    auto u = v->get<uint64_t>();
    if (u > static_cast<uint64_t>(std::numeric_limits<T>::max())) throw badShape();
    return static_cast<T>(u);
  }
  if (v->is_number_integer()) {
    auto i = v->get<int64_t>();
    if (i < static_cast<int64_t>(std::numeric_limits<T>::min()) ||
        i > static_cast<int64_t>(std::numeric_limits<T>::max()))
      throw badShape();
    return static_cast<T>(i);
  }
  throw badShape();
}

// A kind this program does not know (a newer version's, or a hand-edited file) lists as a folder.
imap::BoxKind boxKind(int n) {
  if (n == static_cast<int>(imap::BoxKind::Inbox)) return imap::BoxKind::Inbox;
  if (n == static_cast<int>(imap::BoxKind::System)) return imap::BoxKind::System;
  return imap::BoxKind::Folder;
}

absl::Time getTime(const json& obj, const char* k) {
  // A missing or null value is the zero time. A string that RFC3339_full cannot parse throws, and
  // so does a value that is not a string.
  const json* v = field(obj, k);
  if (!v) return base::kZeroTime;
  if (!v->is_string()) throw badShape();
  absl::Time t;
  std::string err;
  if (!absl::ParseTime(absl::RFC3339_full, v->get_ref<const std::string&>(), &t, &err)) {
    throw badShape();
  }
  return t;
}

// Each element of a list field (none when it is missing or null).
template <class F>
void eachOf(const json& obj, const char* k, F fn) {
  const json* v = field(obj, k);
  if (!v) return;
  // A value that is present but is not an array makes the whole file unreadable, the same as any
  // wrong type.
  if (!v->is_array()) throw badShape();
  for (const auto& e : *v) fn(e);
}

const json& object(const json& v) {
  // Only checks the type. It returns v so the check can be chained, as in object(*s).items().
  if (!v.is_object()) throw badShape();
  return v;
}

std::vector<std::string> strings(const json& obj, const char* k) {
  std::vector<std::string> out;
  eachOf(obj, k, [&](const json& e) {
    if (!e.is_string()) throw badShape();
    out.push_back(e.get<std::string>());
  });
  return out;
}

Msg readMsg(const json& j) {
  // Reads each field that msg writes, giving the writer's default when a field is absent. Keys it
  // does not name are never looked up, so they are passed over. The first value of the wrong type
  // throws badShape, and decodeSaved then drops the whole cache.
  object(j);
  Msg m;
  m.UID = getInt<uint32_t>(j, "UID");
  m.From = getStr(j, "From");
  m.Addr = getStr(j, "Addr");
  m.Subject = getStr(j, "Subject");
  m.Date = getTime(j, "Date");
  m.Unread = getBool(j, "Unread");
  m.Opened = getBool(j, "Opened");
  eachOf(j, "Blocks", [&](const json& e) {
    object(e);
    m.Blocks.push_back({getBool(e, "Heading"), getStr(e, "Image"), getStr(e, "Text")});
  });
  m.Attach = strings(j, "Attach");
  m.Labels = strings(j, "Labels");
  eachOf(j, "Files", [&](const json& e) {
    object(e);
    m.Files.push_back({getStr(e, "Name"), getStr(e, "Path")});
  });
  eachOf(j, "Links", [&](const json& e) {
    object(e);
    m.Links.push_back({getStr(e, "Text"), getStr(e, "URL")});
  });
  if (const json* s = field(j, "Saved")) {
    for (const auto& [k, v] : object(*s).items()) {
      // A null entry is skipped, so that key is left out of Saved instead of being stored as
      // false.
      if (v.is_null()) continue;
      if (!v.is_boolean()) throw badShape();
      m.Saved[k] = v.get<bool>();
    }
  }
  m.MsgID = getStr(j, "MsgID");
  m.Refs = getStr(j, "Refs");
  m.ReplyTo = getStr(j, "ReplyTo");
  m.To = strings(j, "To");
  m.Cc = strings(j, "Cc");
  m.Replied = getTime(j, "Replied");
  m.Written = getTime(j, "Written");
  m.Cut = getBool(j, "Cut");
  m.HasBody = getBool(j, "HasBody");
  return m;
}

saved readSaved(const json& j) {
  // Boxes is the only required field: without it the file reads as the wrong shape. A missing
  // Version reads as 0, which differs from kStoreVersion, so decodeSaved clears the bodies.
  object(j);
  saved s;
  s.Version = getInt<int>(j, "Version");
  s.Updated = getTime(j, "Updated");
  const json* boxes = field(j, "Boxes");
  if (!boxes) throw badShape();
  for (const auto& [k, v] : object(*boxes).items()) {
    // The entry is made before the null check, so a null box still shows up as an empty box under
    // its key. The Labels lists below work the same way.
    box& b = s.Boxes[k];
    if (v.is_null()) continue;
    object(v);
    b.Validity = getInt<uint32_t>(v, "Validity");
    eachOf(v, "Msgs", [&](const json& e) { b.Msgs.push_back(readMsg(e)); });
  }
  if (const json* labels = field(j, "Labels")) {
    for (const auto& [k, v] : object(*labels).items()) {
      auto& list = s.Labels[k];
      if (v.is_null()) continue;
      if (!v.is_array()) throw badShape();
      for (const auto& e : v) {
        object(e);
        list.push_back({getStr(e, "Name"), getStr(e, "Label"), boxKind(getInt<int>(e, "Kind"))});
      }
    }
  }
  if (const json* cur = field(j, "Current")) {
    for (const auto& [k, v] : object(*cur).items()) {
      if (v.is_null()) continue;
      if (!v.is_string()) throw badShape();
      s.Current[k] = v.get<std::string>();
    }
  }
  return s;
}

}  // namespace

std::string msgKey(const std::string& boxKey, uint32_t validity, uint32_t uid) {
  // Joins the box key, the UIDVALIDITY and the UID with "|". For example, validity 7 and UID 42
  // give boxKey + "|7|42".
  return boxKey + "|" + std::to_string(validity) + "|" + std::to_string(uid);
}

namespace {

// About the length of the encoded cache (escapes aside), reserved at once: a cache of long
// messages is megabytes, and growing the text step by step would copy it again and again.
size_t roughSize(const saved& s) {
  // Fixed allowances (4096 overall, 64 per box, 512 per message, 24 per block) plus the longest
  // strings. A guess that is too low only costs the string regrowing later.
  size_t n = 4096;
  for (const auto& [k, b] : s.Boxes) {
    n += k.size() + 64;
    for (const Msg& m : b.Msgs) {
      n += 512 + m.From.size() + m.Subject.size() + m.MsgID.size() + m.Refs.size();
      for (const auto& bl : m.Blocks) n += bl.Text.size() + bl.Image.size() + 24;
    }
  }
  return n;
}

}  // namespace

std::string encodeSaved(const saved& s) {
  // Writes Version, Updated, Boxes, Labels and Current in that order. All three maps are std::map,
  // so keys come out sorted and the same cache always gives the same bytes. An empty map is
  // written as {}, and a box with no messages as "Msgs":null.
  writer w;
  w.out.reserve(roughSize(s));
  bool first = true;
  w.out += '{';
  w.field(first, "Version"), w.num(s.Version);
  w.field(first, "Updated"), w.time(s.Updated);
  w.field(first, "Boxes");
  {
    bool bf = true;
    w.out += '{';
    for (const auto& [k, b] : s.Boxes) {
      w.key(bf, k);
      bool f = true;
      w.out += '{';
      w.field(f, "Validity"), w.num(b.Validity);
      w.field(f, "Msgs"), w.list(b.Msgs, [&](const Msg& m) { w.msg(m); });
      w.out += '}';
    }
    w.out += '}';
  }
  w.field(first, "Labels");
  {
    bool lf = true;
    w.out += '{';
    for (const auto& [k, list] : s.Labels) {
      w.key(lf, k);
      w.list(list, [&](const imap::Box& b) { w.mailbox(b); });
    }
    w.out += '}';
  }
  w.field(first, "Current");
  {
    bool cf = true;
    w.out += '{';
    for (const auto& [k, v] : s.Current) w.key(cf, k), w.str(v);
    w.out += '}';
  }
  w.out += '}';
  // Moving the buffer out hands back the possibly megabytes-long text without copying it.
  return std::move(w.out);
}

saved decodeSaved(std::string_view text) {
  // Parsing does not throw. Text that is not JSON comes back as a discarded value, which gives the
  // same empty cache as a damaged one.
  json j = json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (j.is_discarded()) return saved{};
  saved s;
  try {
    s = readSaved(j);
  } catch (const badShape&) {
    return saved{};
  } catch (const json::exception&) {
    return saved{};
  }
  if (s.Version != kStoreVersion) {
    // Bodies of another version may not mean what they mean now; headers still do. A zero
    // Updated makes the next start check mail at once, which fetches the bodies again.
    for (auto& [k, b] : s.Boxes) {
      for (auto& m : b.Msgs) {
        // Clearing HasBody together with Blocks keeps the two consistent, so the cleared messages
        // count as having no fetched body.
        m.HasBody = false;
        m.Blocks.clear();
      }
    }
    s.Version = kStoreVersion;
    s.Updated = base::kZeroTime;
  }
  return s;
}

saved loadSaved(const std::string& path) {
  // When ReadFile gives no text, the result is the same empty cache that a damaged file gives.
  auto text = base::ReadFile(path, kMaxStoreBytes);
  if (!text) return saved{};
  return decodeSaved(*text);
}

}  // namespace app
