#include "net/http.h"

#include <zlib.h>

#include <boost/asio/buffer.hpp>
#include <boost/asio/error.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>
#include <optional>

#include "base/text.h"

namespace net {

namespace {

namespace bhttp = boost::beast::http;
using boost::system::error_code;

constexpr std::string_view kTooLarge = "http: the answer is larger than ";
constexpr std::string_view kCutOff = "http: the answer was cut off";
constexpr size_t kHeaderLimit = 64 << 10;
// The read buffer holds at most one unparsed piece of the answer: the header, a chunk-size line
// or the trailer (body bytes leave it as they are parsed). Its bound makes an endless line fail
// at once instead of growing until the time limit.
constexpr size_t kReadBufferLimit = kHeaderLimit;

// Beast's synchronous reads and writes over one of our streams. A failure of the stream is kept
// so that the caller reports it in the stream's own words (timeouts, cancels, TLS faults).
class beastStream {
 public:
  explicit beastStream(Stream& s) : s_(s) {}

  template <class Buffers>
  size_t read_some(const Buffers& buffers, error_code& ec) {
    ec = {};
    for (auto it = boost::asio::buffer_sequence_begin(buffers);
         it != boost::asio::buffer_sequence_end(buffers); ++it) {
      boost::asio::mutable_buffer b = *it;
      if (b.size() == 0) continue;
      auto n = s_.Read(std::span<char>(static_cast<char*>(b.data()), b.size()));
      if (n) return *n;
      if (n.error().text == "EOF") {
        ec = boost::asio::error::eof;
      } else {
        failure = n.error();
        ec = boost::asio::error::connection_aborted;
      }
      return 0;
    }
    return 0;
  }
  template <class Buffers>
  size_t read_some(const Buffers& buffers) {
    error_code ec;
    size_t n = read_some(buffers, ec);
    if (ec) throw boost::system::system_error(ec);
    return n;
  }

  template <class Buffers>
  size_t write_some(const Buffers& buffers, error_code& ec) {
    ec = {};
    size_t total = 0;
    for (auto it = boost::asio::buffer_sequence_begin(buffers);
         it != boost::asio::buffer_sequence_end(buffers); ++it) {
      boost::asio::const_buffer b = *it;
      auto st = s_.Write(std::string_view(static_cast<const char*>(b.data()), b.size()));
      if (!st) {
        failure = st.error();
        ec = boost::asio::error::connection_aborted;
        return total;
      }
      total += b.size();
    }
    return total;
  }
  template <class Buffers>
  size_t write_some(const Buffers& buffers) {
    error_code ec;
    size_t n = write_some(buffers, ec);
    if (ec) throw boost::system::system_error(ec);
    return n;
  }

  std::optional<base::Error> failure;

 private:
  Stream& s_;
};

base::Error tooLarge(size_t limit) {
  return base::Error{std::string(kTooLarge) + std::to_string(limit) + " bytes", base::ErrorKind::TooLarge};
}

base::Error cutOff() { return base::Error{std::string(kCutOff), base::ErrorKind::CutOff}; }

// The error of a failed Beast read or write, in the stream's words when the stream failed.
base::Error beastError(const beastStream& bs, const error_code& ec, size_t limit) {
  if (bs.failure) return *bs.failure;
  if (ec == bhttp::error::body_limit) return tooLarge(limit);
  if (ec == bhttp::error::buffer_overflow || ec == bhttp::error::header_limit) {
    return base::Error{"http: a header or line of the answer is longer than " +
                       std::to_string(kReadBufferLimit) + " bytes"};
  }
  if (ec == bhttp::error::end_of_stream) {
    return base::Error{"http: the server closed the connection without answering"};
  }
  if (ec == bhttp::error::partial_message || ec == boost::asio::error::eof) return cutOff();
  return base::Error{"http: malformed answer from the server (" + ec.message() + ")"};
}

// A failure once the answer has begun says so, keeping the cause's words, so that a caller can
// tell a download cut off from a server never reached. A cancel stays one: the caller stopped it.
base::Error bodyError(const base::Error& cause) {
  if (cause.Is(base::ErrorKind::TooLarge) || cause.Is(base::ErrorKind::CutOff) ||
      cause.Is(base::ErrorKind::Cancelled))
    return cause;
  return base::Error{std::string(kCutOff) + ": " + cause.text, base::ErrorKind::CutOff};
}

// Header names and values with line breaks or NULs would smuggle lines into the request.
bool cleanHeader(std::string_view s) {
  return s.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

bool hasHeader(const Headers& h, std::string_view name) {
  return std::any_of(h.begin(), h.end(),
                     [&](const auto& f) { return base::EqualFold(f.first, name); });
}

void dropHeaders(Headers& h, std::initializer_list<std::string_view> names) {
  std::erase_if(h, [&](const auto& f) {
    return std::any_of(names.begin(), names.end(),
                       [&](std::string_view n) { return base::EqualFold(f.first, n); });
  });
}

// Unpacks a gzip body, failing once it would pass limit bytes.
base::Result<std::string> gunzip(std::string_view in, size_t limit) {
  z_stream z{};
  if (inflateInit2(&z, 16 + MAX_WBITS) != Z_OK) return base::Fail("http: cannot unpack the answer");
  std::string out;
  char chunk[64 << 10];
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
  z.avail_in = static_cast<uInt>(in.size());
  int rc = Z_OK;
  while (rc != Z_STREAM_END) {
    z.next_out = reinterpret_cast<Bytef*>(chunk);
    z.avail_out = sizeof chunk;
    rc = inflate(&z, Z_NO_FLUSH);
    if (rc != Z_OK && rc != Z_STREAM_END) {
      inflateEnd(&z);
      return base::Fail("http: the packed (gzip) answer is damaged");
    }
    out.append(chunk, sizeof chunk - z.avail_out);
    if (out.size() > limit) {
      inflateEnd(&z);
      return std::unexpected(tooLarge(limit));
    }
    if (rc == Z_OK && z.avail_in == 0 && z.avail_out != 0) {
      inflateEnd(&z);
      return base::Fail("http: the packed (gzip) answer is damaged");
    }
  }
  inflateEnd(&z);
  return out;
}

struct hop {
  int status;
  Headers headers;
  std::string body;
};

// One request and its answer over a fresh connection.
base::Result<hop> exchange(const base::Context& ctx, const URL& u, const Request& req,
                           const RootPool* roots, const Refuse& refuse) {
  base::Duration dialTimeout = std::chrono::seconds(30);
  if (auto d = ctx.Deadline()) dialTimeout = *d - base::Clock::now();
  base::Result<std::unique_ptr<Stream>> s;
  if (u.scheme == "https") {
    if (!roots) return base::Fail("tls: no trusted root certificates");
    s = DialTLS(ctx, u.Address(), dialTimeout, *roots, refuse);
  } else {
    s = DialTCP(ctx, u.Address(), dialTimeout, refuse);
  }
  if (!s) return std::unexpected(s.error());
  Stream& stream = **s;
  stream.SetDeadline(ctx.Deadline());
  CancelWatch watch(ctx, stream);
  beastStream bs(stream);

  bhttp::request<bhttp::string_body> r;
  r.method_string(req.method);
  r.target(u.target);
  r.version(11);
  r.set(bhttp::field::host, u.HostHeader());
  for (const auto& [k, v] : req.headers) r.insert(k, v);
  if (!hasHeader(req.headers, "User-Agent")) r.set(bhttp::field::user_agent, kUserAgent);
  if (!hasHeader(req.headers, "Accept-Encoding")) r.set(bhttp::field::accept_encoding, "gzip");
  r.set(bhttp::field::connection, "close");
  if (!req.body.empty() || req.method == "POST" || req.method == "PUT") {
    r.body() = req.body;
    r.prepare_payload();
  }
  error_code ec;
  bhttp::write(bs, r, ec);
  if (ec) return std::unexpected(beastError(bs, ec, req.maxBody));

  // The parser's limit leaves room for a packed body a little larger than its unpacked size; the
  // exact limit applies to the body as the caller gets it.
  size_t rawLimit = req.maxBody + req.maxBody / 64 + 4096;
  bhttp::response_parser<bhttp::string_body> p;
  p.skip(req.method == "HEAD");  // its Content-Length describes a body that never comes
  p.header_limit(kHeaderLimit);
  p.body_limit(rawLimit);
  boost::beast::flat_buffer buf(kReadBufferLimit);
  bhttp::read_header(bs, buf, p, ec);
  if (ec) return std::unexpected(beastError(bs, ec, req.maxBody));
  while (!p.is_done()) {
    bhttp::read_some(bs, buf, p, ec);
    if (ec) return std::unexpected(bodyError(beastError(bs, ec, req.maxBody)));
    if (req.progress) req.progress(p.get().body().size());
  }
  auto& res = p.get();
  hop h{static_cast<int>(res.result_int()), {}, std::move(res.body())};
  for (const auto& f : res)
    h.headers.emplace_back(std::string(f.name_string()), std::string(f.value()));
  return h;
}

bool isRedirect(int status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

std::string firstValue(const Headers& h, std::string_view name) {
  for (const auto& [k, v] : h) {
    if (base::EqualFold(k, name)) return v;
  }
  return "";
}

}  // namespace

std::string Response::Header(std::string_view name) const { return firstValue(headers, name); }

std::string Response::ContentType() const {
  std::string t = Header("Content-Type");
  return base::Lower(base::TrimSpace(std::string_view(t).substr(0, t.find(';'))));
}

std::string Response::FileName() const {
  std::string cd = Header("Content-Disposition");
  std::string_view s = cd;
  // Parameters after the first ";": name=token or name="quoted string".
  size_t semi = s.find(';');
  while (semi != std::string_view::npos) {
    s.remove_prefix(semi + 1);
    s = base::TrimSpace(s);
    size_t eq = s.find('=');
    if (eq == std::string_view::npos) return "";
    bool wanted = base::EqualFold(base::TrimSpace(s.substr(0, eq)), "filename");
    s.remove_prefix(eq + 1);
    std::string value;
    if (!s.empty() && s[0] == '"') {
      size_t i = 1;
      for (; i < s.size() && s[i] != '"'; ++i) {
        if (s[i] == '\\' && i + 1 < s.size()) ++i;
        value += s[i];
      }
      if (i >= s.size()) return "";  // no closing quote: the header does not parse
      s.remove_prefix(i + 1);
    } else {
      size_t end = s.find(';');
      value = std::string(base::TrimSpace(s.substr(0, end)));
      s = end == std::string_view::npos ? std::string_view() : s.substr(end);
    }
    if (wanted) return value;
    semi = s.find(';');
  }
  return "";
}

base::Result<Response> Client::Do(const base::Context& parent, Request req) const {
  base::Context ctx =
      o_.timeout > base::Duration::zero() ? parent.WithTimeout(o_.timeout) : parent.WithCancel();
  for (const auto& [k, v] : req.headers) {
    if (k.empty() || !cleanHeader(k) || !cleanHeader(v)) {
      return base::Fail("http: header " + base::Lower(k.substr(0, 40)) + " holds a line break");
    }
  }
  if (req.method.empty() || !cleanHeader(req.method) || req.method.find(' ') != std::string::npos) {
    return base::Fail("http: bad method");
  }
  auto u = PW_TRY(ParseURL(req.url));
  const RootPool* roots = o_.roots;
  for (int redirects = 0;; ++redirects) {
    if (auto e = ctx.Err()) return std::unexpected(base::Wrap(req.method + " " + u.String(), *e));
    if (u.scheme == "https" && !roots) roots = DefaultRoots();
    // Each hop dials anew, so every redirect's address is judged as the first one was.
    auto h = PW_TRY(exchange(ctx, u, req, roots, o_.refuse));
    std::string location = firstValue(h.headers, "Location");
    if (!isRedirect(h.status) || location.empty()) {
      Response out{h.status, u.String(), std::move(h.headers), std::move(h.body)};
      if (!out.body.empty() &&
          base::EqualFold(base::TrimSpace(out.Header("Content-Encoding")), "gzip")) {
        out.body = PW_TRY(gunzip(out.body, req.maxBody));
      }
      if (out.body.size() > req.maxBody) return std::unexpected(tooLarge(req.maxBody));
      return out;
    }
    if (redirects >= o_.maxRedirects) {
      return base::Fail("http: stopped after " + std::to_string(o_.maxRedirects) + " redirects");
    }
    auto next = ResolveURL(u, location);
    if (!next) return std::unexpected(base::Wrap("http: redirect", next.error()));
    // As browsers do: 303 always, and 301/302 after a POST, continue as a GET without the body.
    if (h.status == 303 || ((h.status == 301 || h.status == 302) && req.method == "POST")) {
      if (req.method != "HEAD") req.method = "GET";
      req.body.clear();
      dropHeaders(req.headers, {"Content-Type", "Content-Length"});
    }
    if (!next->SameOrigin(u)) {
      // A body that goes on (307, 308) was written for the site it was sent to, and may hold a
      // secret such as a refresh token: another site never gets it.
      if (!req.body.empty()) {
        return base::Fail("http: not sent on to " + next->HostHeader() +
                          ", another site than the one the request was for");
      }
      // Credentials belong to the site they were given for.
      dropHeaders(req.headers, {"Authorization", "Cookie", "Proxy-Authorization"});
    }
    u = std::move(*next);
  }
}

base::Result<Response> Client::Get(const base::Context& ctx, std::string url, Headers headers,
                                   size_t maxBody) const {
  Request r;
  r.url = std::move(url);
  r.headers = std::move(headers);
  r.maxBody = maxBody;
  return Do(ctx, std::move(r));
}

base::Result<Response> Client::PostForm(const base::Context& ctx, std::string url, const Form& form,
                                        Headers headers, size_t maxBody) const {
  Request r;
  r.method = "POST";
  r.url = std::move(url);
  r.headers = std::move(headers);
  if (!hasHeader(r.headers, "Content-Type")) {
    r.headers.emplace_back("Content-Type", "application/x-www-form-urlencoded");
  }
  r.body = EncodeForm(form);
  r.maxBody = maxBody;
  return Do(ctx, std::move(r));
}

}  // namespace net
