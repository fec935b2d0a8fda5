// A reply as a fake deliverer receives it, read back from its bytes: the envelope, the headers
// the tests look at, and the text, so tests check what would go over the wire.
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "app/app.h"
#include "mailmsg/mailmsg.h"
#include "mailout/message.h"

namespace app {

struct sentReply {
  std::string From, To;               // the envelope
  std::vector<std::string> Cc;
  std::string Subject, InReplyTo, References;
  std::string Body;                   // the text part, decoded
  std::string Bytes;                  // all of it, as delivered
  bool Picture = false;               // a PNG is attached
};

// The value of the first header line called name (with its colon), unfolded headers only.
inline std::string headerOf(std::string_view bytes, std::string_view name) {
  size_t at = 0;
  while (at < bytes.size()) {
    size_t end = bytes.find("\r\n", at);
    if (end == std::string_view::npos || end == at) break;  // the end of the header
    std::string_view line = bytes.substr(at, end - at);
    if (line.starts_with(name) && line.size() > name.size() && line[name.size()] == ':')
      return std::string(line.substr(line.find_first_not_of(' ', name.size() + 1)));
    at = end + 2;
  }
  return "";
}

inline sentReply readSent(const mailout::Outgoing& o) {
  sentReply r{.From = o.From, .To = o.To, .Cc = o.Cc, .Bytes = std::string(o.Bytes)};
  r.Subject = headerOf(o.Bytes, "Subject");
  r.InReplyTo = headerOf(o.Bytes, "In-Reply-To");
  r.References = headerOf(o.Bytes, "References");
  r.Picture = o.Bytes.find("Content-Type: image/png") != std::string_view::npos;
  if (auto p = mailmsg::Parse(o.Bytes)) {
    for (const auto& b : p->Blocks) r.Body += b.Text + "\n";
  }
  return r;
}

// A deliverer that adds each reply it is handed, read back, to out under mu, and gives answer's
// result: by default a reply sent whose copy is in the Sent mailbox.
inline Deliverer recordSent(std::mutex& mu, std::vector<sentReply>& out,
                            std::function<base::Result<Sent>()> answer = []() -> base::Result<Sent> { return Sent{.Copied = true}; }) {
  return [&mu, &out, answer](const base::Context&, const imap::Account&, const mailout::Outgoing& o, bool*) {
    std::lock_guard l(mu);
    out.push_back(readSent(o));
    return answer();
  };
}

}  // namespace app
