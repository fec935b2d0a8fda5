// Writing mail.json: our own writer, because the file's bytes are fixed (field order, left-out
// fields, escapes, times). storeread.cpp reads any JSON of the same shape. The keys of mailboxes
// and messages, which the file's tables and the stored files' names are built on, are here too.
#include <charconv>
#include <cstdio>

#include "absl/time/civil_time.h"
#include "base/jsonstr.h"
#include "base/text.h"
#include "store/store.h"

namespace store {

namespace {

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
    if (m.Answered) field(first, "Answered"), boolean(true);
    if (const std::string* stored = m.Blocks.StoredText()) {
      field(first, "Blocks"), out += *stored;  // never decoded: written back as it was read
    } else if (!m.Blocks.empty()) {
      field(first, "Blocks"), list(m.Blocks.Get(), [&](const auto& b) { block(b); });
    }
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
    field(first, "Kind"), num(static_cast<int>(b.Kind));
    out += '}';
  }
};

}  // namespace

std::string boxKey(const std::string& user, const std::string& mailbox) {
  std::string key = user;
  key.push_back('\0');
  key += mailbox.empty() ? "INBOX" : mailbox;
  return key;
}

std::string msgKey(const std::string& boxKey, uint32_t validity, uint32_t uid) {
  return boxKey + "|" + std::to_string(validity) + "|" + std::to_string(uid);
}

namespace {

// About the length of the encoded cache (escapes aside), reserved at once: a cache of long
// messages is megabytes, and growing the text step by step would copy it again and again.
size_t roughSize(const saved& s) {
  size_t n = 4096;
  for (const auto& [k, b] : s.Boxes) {
    n += k.size() + 64;
    for (const Msg& m : b.Msgs) {
      n += 512 + m.From.size() + m.Subject.size() + m.MsgID.size() + m.Refs.size();
      if (const std::string* stored = m.Blocks.StoredText()) {
        n += stored->size();
        continue;
      }
      for (const auto& bl : m.Blocks) n += bl.Text.size() + bl.Image.size() + 24;
    }
  }
  return n;
}

}  // namespace

std::string encodeSaved(const saved& s) {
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
  return std::move(w.out);
}

}  // namespace store
