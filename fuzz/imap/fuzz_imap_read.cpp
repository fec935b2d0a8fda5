// Server bytes of any kind through the response reader and the commands that parse responses.
#include <cstdint>
#include <cstring>
#include <string>

#include "imap/imap.h"

namespace {

// Serves the fuzz bytes as the server's replies, at most chunk_ bytes per Read, so replies arrive
// split wherever the mode byte says. Writes are accepted and dropped.
class bytesStream : public net::Stream {
 public:
  bytesStream(std::string_view in, size_t chunk) : in_(in), chunk_(chunk) {}
  base::Result<size_t> Read(std::span<char> buf) override {
    // Once the bytes run out, every Read fails, as a closed connection would.
    if (in_.empty()) return base::Fail("EOF");
    size_t n = std::min({buf.size(), chunk_, in_.size()});
    std::memcpy(buf.data(), in_.data(), n);
    in_.remove_prefix(n);
    return n;
  }
  base::Status Write(std::string_view) override { return {}; }
  void SetDeadline(std::optional<base::TimePoint>) override {}
  void Close() override {}

 private:
  std::string_view in_;
  size_t chunk_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  // The low three bits pick the case below, and the rest set the chunk size from 1 to 32. For
  // example, 0x1A gives case 2 in chunks of 4.
  const uint8_t mode = data[0];
  std::string_view in(reinterpret_cast<const char*>(data) + 1, size - 1);
  imap::Limits lim;
  lim.literal = 1 << 16;  // keeps each run small; the logic is the same at any limit
  lim.line = 1 << 16;
  lim.partial = 64;
  imap::SetLimits(lim);
  auto conn = imap::NewConn(std::make_unique<bytesStream>(in, 1 + (mode >> 3)));
  if (!conn) return 0;
  imap::Conn& c = **conn;
  switch (mode & 7) {
    case 0:
      while (auto r = c.read()) {
        // Nothing the reader returns may exceed the limits set above.
        if (r->text.size() > lim.line) __builtin_trap();
        for (const auto& l : r->literals) {
          if (l.size() > lim.literal) __builtin_trap();
        }
      }
      break;
    case 1:
      (void)c.Boxes();  // only the parsing matters here
      break;
    case 2: {
      imap::Account gmail{"G", "imap.gmail.com", "a@gmail.com", "pw", ""};
      auto [res, err] = c.Latest(gmail, "", 5, nullptr);
      for (const auto& f : res.Msgs) {
        // Bodies are fetched only up to lim.partial, so none may be longer than 64 bytes.
        if (static_cast<int64_t>(f.Raw.size()) > lim.partial) __builtin_trap();
      }
      break;
    }
    case 3:
      (void)c.trash("INBOX", 3, {1, 2});
      break;
    case 4:
      (void)c.signIn(imap::Account{"A", "h", "a@b.c", "pw", ""});
      c.caps();
      break;
    // Cases 5 to 7 all send two NOOP commands.
    default:
      c.cmd("NOOP");
      c.cmd("NOOP");
      break;
  }
  return 0;
}
