// Server bytes of any kind through one whole SMTP dialogue: the reply reader, the sign-in and
// the sending of a message. A dialogue may only succeed once the client has said QUIT.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "absl/time/clock.h"
#include "mailout/mailout.h"

namespace {

class bytesStream : public net::Stream {
 public:
  bytesStream(std::string_view in, size_t chunk, std::string& out)
      : in_(in), chunk_(chunk), out_(out) {}
  base::Result<size_t> Read(std::span<char> buf) override {
    if (in_.empty()) return base::Fail("EOF");
    size_t n = std::min({buf.size(), chunk_, in_.size()});
    std::memcpy(buf.data(), in_.data(), n);
    in_.remove_prefix(n);
    return n;
  }
  base::Status Write(std::string_view data) override {
    out_.append(data);
    return {};
  }
  void SetDeadline(std::optional<base::TimePoint>) override {}
  void Close() override {}

 private:
  std::string_view in_;
  size_t chunk_;
  std::string& out_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const uint8_t mode = data[0];
  std::string_view in(reinterpret_cast<const char*>(data) + 1, size - 1);
  std::string written;
  bytesStream s(in, 1 + (mode >> 2), written);
  mailout::Message m{.From = "me@example.org", .To = "ann@example.net", .Subject = "Re: x",
                     .Body = ".hi\n", .PNG = (mode & 1) ? std::string("\x89PNG") : ""};
  const mailout::Login login{.User = "me", .Pass = "pw"};
  auto st = mailout::Session(s, "localhost", login, (mode & 2) ? nullptr : &m, absl::Now(), absl::UTCTimeZone());
  if (st && written.find("\r\nQUIT\r\n") == std::string::npos) std::abort();
  return 0;
}
