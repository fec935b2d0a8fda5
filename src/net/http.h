// The HTTP client: GET and POST over our own TCP and TLS streams, with Boost.Beast reading and
// writing the messages. One request per connection. The client follows redirects as a browser
// does, except one that would carry the request's body to another site; it unpacks gzip bodies,
// bounds the body's size, the header and each line of the answer, and the whole exchange's
// time, and verifies every TLS peer against a root pool and its host name.
//
// Error texts: network failures keep the words and kinds of the stream ("dial tcp ...", "no such
// host", "i/o timeout", "context canceled", "tls: failed to verify certificate: ..."); the
// client's own start with "http: ". A body over its limit has kind TooLarge, an answer that began
// and broke off kind CutOff, with the cause in its text (unless the caller cancelled it).
// ("http: the answer is larger than N bytes", "http: the answer was cut off",
// "http: stopped after 10 redirects", "http: a header or line of the answer is longer than N
// bytes", "http: not sent on to HOST, another site ...", "bad address ...: only http and https
// are supported").
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "net/net.h"
#include "net/url.h"

namespace net {

using Headers = std::vector<std::pair<std::string, std::string>>;

// The User-Agent every request of the program carries unless the caller sets another.
inline constexpr std::string_view kUserAgent = "Mozilla/5.0 (X11; Linux aarch64) Penwick/2.0";

struct Request {
  std::string method = "GET";
  std::string url;
  Headers headers;   // sent as given, after Host and before the client's defaults
  std::string body;  // for POST
  // The largest body accepted, after unpacking; a larger one fails the request.
  size_t maxBody = 10 << 20;
  // Called from the requesting thread with the body bytes read so far (before unpacking).
  std::function<void(size_t)> progress;
};

struct Response {
  int status = 0;
  std::string url;  // where the answer came from, after redirects
  Headers headers;
  std::string body;  // unpacked when it came gzip-encoded

  // The first value of a header, compared ignoring case; empty when absent.
  std::string Header(std::string_view name) const;
  // The media type of Content-Type in lower case, without parameters ("application/pdf").
  std::string ContentType() const;
  // The "filename" parameter of Content-Disposition, or empty.
  std::string FileName() const;
};

struct ClientOptions {
  // The whole exchange, redirects and the body included; zero means only the context bounds it.
  base::Duration timeout = std::chrono::seconds(25);
  int maxRedirects = 10;
  // Null means DefaultRoots(), built when the first TLS connection needs it.
  const RootPool* roots = nullptr;
  // Addresses that neither the request nor any of its redirects may reach; empty: none.
  Refuse refuse;
};

class Client {
 public:
  explicit Client(ClientOptions o = {}) : o_(o) {}

  // Sends req and reads the answer. Any status is an answer (a 404 is no error); a failure is a
  // connection, TLS, time, size or protocol fault.
  base::Result<Response> Do(const base::Context& ctx, Request req) const;

  base::Result<Response> Get(const base::Context& ctx, std::string url, Headers headers = {},
                             size_t maxBody = 10 << 20) const;
  // POSTs form as application/x-www-form-urlencoded.
  base::Result<Response> PostForm(const base::Context& ctx, std::string url, const Form& form,
                                  Headers headers = {}, size_t maxBody = 1 << 20) const;

  const ClientOptions& Options() const { return o_; }

 private:
  ClientOptions o_;
};

}  // namespace net
