// The outbox's files, and sending what it keeps exactly once where that can be known.
#include "mailout/outbox.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "absl/time/clock.h"
#include "base/files.h"
#include "base/jsonstr.h"
#include "mailout/encode.h"

namespace mailout {

namespace {

using json = nlohmann::json;

// An entry is a few hundred bytes; a reply with its picture a few megabytes.
constexpr size_t kMaxEntry = 64 << 10;
constexpr size_t kMaxBytes = 64 << 20;

const char* stageName(Stage s) {
  switch (s) {
    case Stage::Waiting: return "waiting";
    case Stage::Sending: return "sending";
    case Stage::Refused: return "refused";
  }
  return "waiting";
}

std::optional<Stage> stageOf(std::string_view name) {
  for (Stage s : {Stage::Waiting, Stage::Sending, Stage::Refused}) {
    if (name == stageName(s)) return s;
  }
  return std::nullopt;
}

void field(std::string& out, const char* key, std::string_view value) {
  out += out.size() > 1 ? ",\"" : "\"";
  out += key;
  out += "\":";
  base::AppendJSONString(out, value);
}

void number(std::string& out, const char* key, int64_t value) {
  out += ",\"";
  out += key;
  out += "\":";
  out += std::to_string(value);
}

std::string entryText(const Kept& k) {
  std::string out = "{";
  field(out, "account", k.Account);
  field(out, "from", k.From);
  field(out, "to", k.To);
  field(out, "messageID", k.MessageID);
  field(out, "box", k.Box);
  number(out, "validity", k.Validity);
  number(out, "uid", k.UID);
  number(out, "made", absl::ToUnixSeconds(k.Made));
  field(out, "state", stageName(k.State));
  field(out, "refusal", k.Refusal);
  if (!k.Cc.empty()) {
    out += ",\"cc\":[";
    for (size_t i = 0; i < k.Cc.size(); ++i) {
      if (i) out += ',';
      base::AppendJSONString(out, k.Cc[i]);
    }
    out += ']';
  }
  out += "}\n";
  return out;
}

std::optional<Kept> entryOf(std::string_view id, std::string_view text) {
  json j = json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (!j.is_object()) return std::nullopt;
  auto str = [&](const char* key) -> std::optional<std::string> {
    auto it = j.find(key);
    if (it == j.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
  };
  auto num = [&](const char* key) -> std::optional<int64_t> {
    auto it = j.find(key);
    if (it == j.end() || !it->is_number_integer()) return std::nullopt;
    return it->get<int64_t>();
  };
  auto account = str("account"), from = str("from"), to = str("to"), msgID = str("messageID"),
       box = str("box"), state = str("state"), refusal = str("refusal");
  auto validity = num("validity"), uid = num("uid"), made = num("made");
  if (!account || !from || !to || !msgID || !box || !state || !refusal || !validity || !uid ||
      !made || *validity < 0 || *validity > UINT32_MAX || *uid < 0 || *uid > UINT32_MAX) {
    return std::nullopt;
  }
  auto stage = stageOf(*state);
  if (!stage) return std::nullopt;
  Kept k{std::string(id), *account, *from, *to, *msgID, *box,
         static_cast<uint32_t>(*validity), static_cast<uint32_t>(*uid),
         absl::FromUnixSeconds(*made), *stage, *refusal, {}};
  // Entries kept before replies went to more than one recipient have no list.
  if (auto it = j.find("cc"); it != j.end()) {
    if (!it->is_array()) return std::nullopt;
    for (const json& a : *it) {
      if (!a.is_string()) return std::nullopt;
      k.Cc.push_back(a.get<std::string>());
    }
  }
  return k;
}

base::Status makeDir(const std::string& dir) {
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
    return base::Fail("mkdir " + dir + ": " + std::strerror(errno));
  }
  return base::Ok();
}

// An ID that sorts by time: milliseconds since the epoch, zero-padded, and a random tail so two
// replies of one millisecond stay apart.
std::string newID() {
  std::string ms = std::to_string(absl::ToUnixMillis(absl::Now()));
  if (ms.size() < 15) ms.insert(0, 15 - ms.size(), '0');
  return ms + "-" + encode::RandomHex(4);
}

}  // namespace

base::Result<Kept> Outbox::Put(Kept k, std::string_view bytes) {
  PW_TRY(makeDir(dir_));
  k.ID = newID();
  PW_TRY(base::WriteFileWhole(dir_ + "/" + k.ID + ".eml", bytes, 0600));
  PW_TRY(base::WriteFileWhole(dir_ + "/" + k.ID + ".json", entryText(k), 0600));
  return k;
}

base::Result<std::vector<Kept>> Outbox::List() const {
  std::vector<Kept> out;
  std::error_code ec;
  if (!std::filesystem::exists(dir_, ec)) return out;
  std::filesystem::directory_iterator it(dir_, ec);
  if (ec) return base::Fail("read " + dir_ + ": " + ec.message());
  for (const auto& e : it) {
    const std::filesystem::path& p = e.path();
    if (p.extension() != ".json") continue;
    const std::string id = p.stem().string();
    auto text = base::ReadFile(p.string(), kMaxEntry);
    if (!text) continue;
    if (auto k = entryOf(id, *text)) out.push_back(std::move(*k));
  }
  std::sort(out.begin(), out.end(), [](const Kept& a, const Kept& b) { return a.ID < b.ID; });
  return out;
}

base::Result<std::string> Outbox::Bytes(const Kept& k) const {
  return base::ReadFile(dir_ + "/" + k.ID + ".eml", kMaxBytes);
}

base::Status Outbox::Mark(const Kept& k) {
  return base::WriteFileWhole(dir_ + "/" + k.ID + ".json", entryText(k), 0600);
}

base::Status Outbox::Remove(const std::string& id) {
  for (const char* ext : {".json", ".eml"}) {
    const std::string path = dir_ + "/" + id + ext;
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
      return base::Fail("remove " + path + ": " + std::strerror(errno));
    }
  }
  return base::Ok();
}

Outbox::Hold::~Hold() {
  if (fd_ >= 0) ::close(fd_);  // closing releases the lock
}

std::optional<Outbox::Hold> Outbox::TryHold() {
  if (!makeDir(dir_)) return std::nullopt;
  const std::string path = dir_ + "/.sending";
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return std::nullopt;
  while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    ::close(fd);
    return std::nullopt;
  }
  return Hold(fd);
}

namespace {

// A refusal that sending again unchanged would meet again: the server's 5xx, to the sign-in or
// to the address, an address that is not one, or an account that only a new sign-in can send
// from.
bool refusedForGood(const base::Error& e) {
  return e.Is(base::ErrorKind::Refused) || e.Is(base::ErrorKind::SignInRefused) ||
         e.Is(base::ErrorKind::BadRecipient) || e.Is(base::ErrorKind::NotSignedIn);
}

// Sends one kept reply, moving it through its stages on disk.
Outcome sendOne(Outbox& box, const Courier& courier, Kept k) {
  auto fail = [&](base::Error e) { return Outcome{k, false, std::move(e)}; };
  if (k.State == Stage::Sending) {
    // An earlier attempt may have reached the server: its copy in Sent would tell.
    auto found = courier.InSent(k);
    if (!found) return fail(found.error());  // cannot tell now; try again later
    if (*found) {
      if (auto st = box.Remove(k.ID); !st) return fail(st.error());
      return Outcome{k, true, std::nullopt};
    }
  }
  auto bytes = box.Bytes(k);
  if (!bytes) return fail(bytes.error());
  k.State = Stage::Sending;
  k.Refusal.clear();
  // Without this mark on disk, a death mid-dialogue could not be told from a reply never tried.
  if (auto st = box.Mark(k); !st) return fail(st.error());
  bool handedOver = false;
  base::Status st = courier.Send(k, *bytes, &handedOver);
  if (st) {
    (void)box.Remove(k.ID);  // a leftover is found in Sent, or at worst sent once more
    return Outcome{k, true, std::nullopt};
  }
  if (refusedForGood(st.error())) {
    k.State = Stage::Refused;
    k.Refusal = st.error().text;
  } else if (!handedOver) {
    k.State = Stage::Waiting;  // it never reached the server
  }  // else it stays Sending: the server may have it
  (void)box.Mark(k);
  return fail(st.error());
}

}  // namespace

std::vector<Outcome> Flush(Outbox& box, const Courier& courier) {
  std::vector<Outcome> out;
  auto hold = box.TryHold();
  if (!hold) return out;
  auto kept = box.List();
  if (!kept) return out;
  for (Kept& k : *kept) {
    if (k.State == Stage::Refused) continue;
    out.push_back(sendOne(box, courier, std::move(k)));
  }
  return out;
}

}  // namespace mailout
