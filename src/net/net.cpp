#include "net/net.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>

#include <algorithm>
#include <thread>

#include "absl/synchronization/mutex.h"
#include "absl/time/time.h"
#include "base/text.h"
#include "net/netfd.h"
#include "net/tcpstream.h"
#include "net/vocab.h"


namespace net {

namespace {

ABSL_CONST_INIT absl::Mutex resolverMu(absl::kConstInit);
Resolver resolver ABSL_GUARDED_BY(resolverMu);  // empty means the system's

Result<std::vector<std::string>> getAddrInfo(const std::string& host) {
#if defined(PENWICK_NO_NSS)
  // The static build never calls the C library's resolver (it would load name-service modules
  // at run time); its lookups go through the resolver that start-up installs. Only the loopback
  // name answers here, as it does everywhere.
  std::string lower = base::Lower(host);
  if (lower == "localhost" || lower == "localhost.")
    return std::vector<std::string>{"127.0.0.1", "::1"};
  return Fail("lookup " + host + ": no resolver installed");
#else
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* res = nullptr;
  int rc = getaddrinfo(host.c_str(), nullptr, &hints, &res);
  if (rc == EAI_NONAME || rc == EAI_NODATA) return std::unexpected(NoSuchHost(host));
  // No answer from any name server: offline, as far as the user can tell.
  if (rc == EAI_AGAIN || rc == EAI_FAIL)
    return Fail("lookup " + host + ": " + gai_strerror(rc), ErrorKind::Unreachable);
  if (rc != 0) return Fail("lookup " + host + ": " + gai_strerror(rc));
  std::vector<std::string> out;
  for (addrinfo* a = res; a; a = a->ai_next) {
    char buf[NI_MAXHOST];
    if (getnameinfo(a->ai_addr, a->ai_addrlen, buf, sizeof buf, nullptr, 0, NI_NUMERICHOST) != 0) {
      continue;
    }
    if (std::find(out.begin(), out.end(), buf) == out.end()) out.emplace_back(buf);
  }
  freeaddrinfo(res);
  if (out.empty()) return std::unexpected(NoSuchHost(host));
  return out;
#endif
}

// The system's lookup cannot be interrupted, so it runs on a thread of its own and the caller
// stops waiting for it when the context is cancelled or its deadline passes.
Result<std::vector<std::string>> systemResolve(const Context& ctx, const std::string& host) {
  struct Shared {
    absl::Mutex mu;
    absl::CondVar changed;  // signalled when the answer comes or the caller cancels
    std::optional<Result<std::vector<std::string>>> answer ABSL_GUARDED_BY(mu);
    bool cancelled ABSL_GUARDED_BY(mu) = false;
    bool ready() const ABSL_EXCLUSIVE_LOCKS_REQUIRED(mu) { return answer.has_value() || cancelled; }
  };
  auto sh = std::make_shared<Shared>();
  std::thread([sh, host] {
    auto r = getAddrInfo(host);
    absl::MutexLock lock(&sh->mu);
    sh->answer = std::move(r);
    sh->changed.SignalAll();
  }).detach();
  uint64_t id = ctx.OnCancel([sh] {
    absl::MutexLock lock(&sh->mu);
    sh->cancelled = true;
    sh->changed.SignalAll();
  });
  std::optional<TimePoint> deadline = ctx.Deadline();
  Result<std::vector<std::string>> out = Fail("");
  bool done = true, cancelled = false;
  {
    absl::MutexLock lock(&sh->mu);
    const absl::Time end =
        deadline ? absl::Now() + absl::FromChrono(*deadline - Clock::now()) : absl::InfiniteFuture();
    while (!sh->ready() && !sh->changed.WaitWithDeadline(&sh->mu, end)) {
    }
    done = sh->ready();
    if (sh->answer) out = *sh->answer;
    cancelled = sh->cancelled;
  }
  ctx.RemoveOnCancel(id);
  if (done && !cancelled) return out;
  return std::unexpected(Wrap("lookup " + host, cancelled ? CancelledError() : TimeoutError()));
}

}  // namespace

Error NoSuchHost(std::string_view host) {
  // Built in steps: GCC 12 at -O3 (the tablet's build) takes " " + a string for an overlap.
  std::string text = "lookup";
  if (!host.empty()) {
    text += ' ';
    text += host;
  }
  text += ": no such host";
  return Error{std::move(text), ErrorKind::NoSuchHost};
}

void SetResolver(Resolver r) {
  absl::MutexLock lock(&resolverMu);
  resolver = std::move(r);
}

Result<std::vector<std::string>> Resolve(const Context& ctx, const std::string& host) {
  if (host.empty()) return std::unexpected(NoSuchHost(""));
  // An address is its own answer; no resolver is asked.
  if (IsIPAddress(host)) return std::vector<std::string>{host};
  Resolver r;
  {
    absl::MutexLock lock(&resolverMu);
    r = resolver;
  }
  if (!r) return systemResolve(ctx, host);
  return r(ctx, host);
}

Result<std::pair<std::string, std::string>> SplitHostPort(std::string_view address) {
  auto bad = [&](std::string_view why) {
    return Fail("address " + std::string(address) + ": " + std::string(why));
  };
  size_t colon = address.rfind(':');
  if (colon == std::string_view::npos) return bad("missing port in address");
  std::string_view host, port = address.substr(colon + 1);
  if (!address.empty() && address[0] == '[') {
    size_t end = address.find(']');
    if (end == std::string_view::npos) return bad("missing ']' in address");
    if (end + 1 == address.size()) return bad("missing port in address");
    if (end + 1 != colon)
      return bad(address[end + 1] == ':' ? "too many colons in address"
                                         : "missing port in address");
    host = address.substr(1, end - 1);
  } else {
    host = address.substr(0, colon);
    if (host.find(':') != std::string_view::npos) return bad("too many colons in address");
  }
  if (host.find_first_of("[]") != std::string_view::npos ||
      port.find_first_of("[]") != std::string_view::npos) {
    return bad("unexpected bracket in address");
  }
  return std::pair{std::string(host), std::string(port)};
}

Result<std::unique_ptr<Stream>> DialTCP(const Context& ctx, std::string_view address,
                                        Duration timeout, const Refuse& refuse) {
  auto s = PW_TRY(netfd::Connect(ctx, address, Clock::now() + timeout, refuse));
  return std::make_unique<TCPStream>(std::move(s), std::string(address));
}

struct CancelWatch::Target {
  absl::Mutex mu;
  Stream* s ABSL_GUARDED_BY(mu) = nullptr;
};

CancelWatch::CancelWatch(const Context& ctx, Stream& s)
    : ctx_(ctx), target_(std::make_shared<Target>()) {
  {
    absl::MutexLock lock(&target_->mu);
    target_->s = &s;
  }
  std::weak_ptr<Target> weak = target_;
  id_ = ctx_.OnCancel([weak] {
    auto t = weak.lock();
    if (!t) return;
    absl::MutexLock lock(&t->mu);
    if (t->s) t->s->Abort(CancelledError());
  });
}

CancelWatch::~CancelWatch() {
  ctx_.RemoveOnCancel(id_);
  // A callback already running finishes before this returns, and a later one finds no stream.
  absl::MutexLock lock(&target_->mu);
  target_->s = nullptr;
}

}  // namespace net
