// Lookups through c-ares against our own server list; the system library is never asked.
#include <ares.h>
#include <arpa/inet.h>
#include <netdb.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <memory>
#include <mutex>

#include "net/netfd.h"
#include "dnsfix/dnsfix.h"
#include "dnsfix/hosts.h"

namespace dnsfix {

namespace {

struct Answer {
  bool done = false;
  int status = ARES_SUCCESS;
  std::vector<std::string> v4, v6;
};

void onAnswer(void* arg, int status, int, ares_addrinfo* res) {
  auto* a = static_cast<Answer*>(arg);
  a->done = true;
  a->status = status;
  if (!res) return;
  for (auto* n = res->nodes; n; n = n->ai_next) {
    char buf[INET6_ADDRSTRLEN];
    const void* src =
        n->ai_family == AF_INET
            ? static_cast<const void*>(&reinterpret_cast<sockaddr_in*>(n->ai_addr)->sin_addr)
            : static_cast<const void*>(&reinterpret_cast<sockaddr_in6*>(n->ai_addr)->sin6_addr);
    if (!inet_ntop(n->ai_family, src, buf, sizeof buf)) continue;
    auto& list = n->ai_family == AF_INET ? a->v4 : a->v6;
    if (std::find(list.begin(), list.end(), buf) == list.end()) list.emplace_back(buf);
  }
  ares_freeaddrinfo(res);
}

// The c-ares failures with the kind callers tell apart: a name that has no address, a server
// that did not answer in time, and every other failure to get an answer, which to the user is
// being offline.
base::Error answerError(int status, const std::string& host, const std::string& server) {
  std::string where = "lookup " + host + " on " + server + ": ";
  switch (status) {
    case ARES_ENOTFOUND:
    case ARES_ENODATA:
    case ARES_ENONAME:
      return net::NoSuchHost(host);
    case ARES_ETIMEOUT:
      return base::Error{where + "i/o timeout", base::ErrorKind::TimedOut};
    case ARES_ECONNREFUSED:
      return base::Error{where + "connection refused", base::ErrorKind::Unreachable};
    case ARES_ESERVFAIL:
    case ARES_EREFUSED:
      return base::Error{where + "server misbehaving", base::ErrorKind::Unreachable};
    default:
      return base::Error{where + ares_strerror(status), base::ErrorKind::Unreachable};
  }
}

// A name no server will find, so no server is asked.
bool definite(int status) {
  return status == ARES_ENOTFOUND || status == ARES_ENODATA || status == ARES_ENONAME;
}

class Channel {
 public:
  ~Channel() {
    if (ok_) ares_destroy(ch_);
  }
  base::Status Open(const std::string& server, std::chrono::milliseconds timeout) {
    ares_options o{};
    o.timeout = static_cast<int>(timeout.count());
    o.tries = 1;
    o.ndomains = 0;        // the name is asked as given: no search list
    char lookups[] = "b";  // our own hosts lookup has already run
    o.lookups = lookups;
    o.flags = ARES_FLAG_NOSEARCH;
    int mask =
        ARES_OPT_TIMEOUTMS | ARES_OPT_TRIES | ARES_OPT_DOMAINS | ARES_OPT_LOOKUPS | ARES_OPT_FLAGS;
    if (int rc = ares_init_options(&ch_, &o, mask); rc != ARES_SUCCESS) {
      return base::Fail(std::string("dns: ") + ares_strerror(rc));
    }
    ok_ = true;
    if (ares_set_servers_ports_csv(ch_, server.c_str()) != ARES_SUCCESS) {
      return base::Fail("dns: server " + server + " is not an IP address and port");
    }
    return base::Ok();
  }
  ares_channel Get() { return ch_; }

 private:
  ares_channel ch_{};
  bool ok_ = false;
};

// wakeFD is the eventfd through which a cancel wakes the pump. The context runs its cancel
// callbacks outside its own lock, so a callback may still be about to write after the lookup has
// finished and removed it: the callback holds a share of this owner, and the descriptor is closed
// only when the last holder lets go, never while its number could already name another file.
class wakeFD {
 public:
  wakeFD() : fd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}
  ~wakeFD() {
    if (fd_ >= 0) close(fd_);
  }
  wakeFD(const wakeFD&) = delete;
  wakeFD& operator=(const wakeFD&) = delete;
  int Get() const { return fd_; }
  void Fire() const {
    uint64_t one = 1;
    (void)!write(fd_, &one, sizeof one);
  }

 private:
  int fd_;
};

// Runs c-ares until the answer is in, the context is done or wake fires (a cancel).
base::Status pump(ares_channel ch, Answer& a, const base::Context& ctx, int wake) {
  while (!a.done) {
    if (auto e = ctx.Err()) {
      ares_cancel(ch);  // calls onAnswer with ARES_ECANCELLED
      return std::unexpected(*e);
    }
    ares_socket_t socks[ARES_GETSOCK_MAXNUM];
    int bits = ares_getsock(ch, socks, ARES_GETSOCK_MAXNUM);
    std::vector<pollfd> fds;
    for (int i = 0; i < ARES_GETSOCK_MAXNUM; ++i) {
      short ev = (ARES_GETSOCK_READABLE(bits, i) ? POLLIN : 0) |
                 (ARES_GETSOCK_WRITABLE(bits, i) ? POLLOUT : 0);
      if (ev) fds.push_back({socks[i], ev, 0});
    }
    fds.push_back({wake, POLLIN, 0});
    timeval max{0, 200000}, tv;  // a slice, so a passed context deadline is seen
    timeval* t = ares_timeout(ch, &max, &tv);
    int ms = static_cast<int>(t->tv_sec * 1000 + (t->tv_usec + 999) / 1000);
    int n = poll(fds.data(), fds.size(), ms);
    if (n < 0 && errno != EINTR) return base::Fail("dns: poll: " + net::netfd::ErrnoText(errno));
    if (n <= 0) {
      ares_process_fd(ch, ARES_SOCKET_BAD, ARES_SOCKET_BAD);  // timeouts
      continue;
    }
    for (size_t i = 0; i + 1 < fds.size(); ++i) {
      if (!fds[i].revents) continue;
      bool r = fds[i].revents & (POLLIN | POLLERR | POLLHUP);
      bool w = fds[i].revents & (POLLOUT | POLLERR | POLLHUP);
      ares_process_fd(ch, r ? fds[i].fd : ARES_SOCKET_BAD, w ? fds[i].fd : ARES_SOCKET_BAD);
    }
  }
  return base::Ok();
}

// One lookup against one server. An error that no other server would change is marked final.
struct Attempt {
  base::Result<std::vector<std::string>> result;
  bool final = false;
};

Attempt askOne(const base::Context& ctx, const std::string& host, const std::string& server,
               std::chrono::milliseconds timeout) {
  Answer a;  // outlives the channel, whose end may still report to it
  Channel ch;
  if (auto st = ch.Open(server, timeout); !st) return {std::unexpected(st.error()), false};
  auto wake = std::make_shared<const wakeFD>();
  if (wake->Get() < 0) {
    return {base::Fail("dns: eventfd: " + net::netfd::ErrnoText(errno)), true};
  }
  uint64_t id = ctx.OnCancel([wake] { wake->Fire(); });
  ares_addrinfo_hints hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  ares_getaddrinfo(ch.Get(), host.c_str(), nullptr, &hints, onAnswer, &a);
  base::Status st = pump(ch.Get(), a, ctx, wake->Get());
  ctx.RemoveOnCancel(id);
  if (!st) return {std::unexpected(base::Wrap("lookup " + host, st.error())), true};
  // IPv4 first: a tablet's IPv6 route is more often missing than present.
  a.v4.insert(a.v4.end(), a.v6.begin(), a.v6.end());
  if (a.status == ARES_SUCCESS && !a.v4.empty()) return {std::move(a.v4), true};
  int status = a.status == ARES_SUCCESS ? ARES_ENODATA : a.status;
  return {std::unexpected(answerError(status, host, server)), definite(status)};
}

std::once_flag aresInit;

}  // namespace

net::Resolver NewResolver(std::vector<std::string> servers, Options opts) {
  std::call_once(aresInit, [] { ares_library_init(ARES_LIB_INIT_ALL); });
  if (!opts.counter) opts.counter = std::make_shared<std::atomic<uint64_t>>(0);
  return [servers = std::move(servers), opts](
             const base::Context& ctx,
             const std::string& host) -> base::Result<std::vector<std::string>> {
    if (auto local = hostsLookup(opts.hostsPath, host); !local.empty()) return local;
    if (servers.empty()) return base::Fail("lookup " + host + ": no DNS servers");
    uint64_t n = opts.counter->fetch_add(1) + 1;
    size_t start = static_cast<size_t>((n - 1) % servers.size());
    std::optional<base::Error> first;
    for (size_t i = 0; i < servers.size(); ++i) {
      Attempt at = askOne(ctx, host, servers[(start + i) % servers.size()], opts.perServer);
      if (at.result) return at.result;
      if (!first) first = at.result.error();
      if (at.final) return at.result;
    }
    return std::unexpected(*first);
  };
}

void Install(const std::string& resolvConf) {
  auto list = servers(resolvConf);
#if defined(PENWICK_NO_NSS)
  // MAIL_DNS=system. A static executable cannot use the C library's resolver, which loads
  // name-service modules of the library version it was linked against; so the system's
  // configuration is read and asked by our own code instead.
  if (list.empty()) list = systemServers(resolvConf);
#else
  if (list.empty()) return;  // MAIL_DNS=system: the system's resolver stays
#endif
  static auto counter = std::make_shared<std::atomic<uint64_t>>(0);
  net::SetResolver(NewResolver(std::move(list), Options{.counter = counter}));
}

}  // namespace dnsfix
