// Network streams: TCP connect through the program's resolver, and TLS on top with the peer's
// chain checked against a root pool and its host name. Deadlines bound every read and write;
// cancelling the caller's Context closes the connection at once.
//
// Failures that callers tell apart carry a kind: a name without an address, a refused or
// unreachable connect, a passed deadline, a cancel.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/context.h"
#include "base/error.h"

typedef struct x509_store_st X509_STORE;

namespace net {

// A connected byte stream.
class Stream {
 public:
  virtual ~Stream() = default;
  // Reads at least one byte into buf; returns the count. The end of the stream is an error "EOF".
  virtual base::Result<size_t> Read(std::span<char> buf) = 0;
  // Writes all of data.
  virtual base::Status Write(std::string_view data) = 0;
  // Sets the deadline for every later read and write; nullopt means none.
  virtual void SetDeadline(std::optional<base::TimePoint> t) = 0;
  // Closes the connection; a read or write in progress on another thread fails. Idempotent.
  virtual void Close() = 0;
  // Closes the connection so that a read or write in progress, and every later one, fails with
  // why (CancelWatch passes the cancelled context's error). The first reason given sticks.
  virtual void Abort(base::Error why) {
    (void)why;
    Close();
  }
};

// A pool of trusted root certificates (an OpenSSL X509_STORE, shared and only read once built).
class RootPool {
 public:
  RootPool();
  ~RootPool();
  RootPool(const RootPool&) = delete;
  RootPool& operator=(const RootPool&) = delete;

  // Adds every certificate of a PEM text; returns how many were added.
  size_t AddPEM(std::string_view pem);
  X509_STORE* Store() const { return store_; }

 private:
  X509_STORE* store_;
};

// The roots trusted by HTTPS requests that bring none of their own. certs installs the function
// that gives its pool; building a pool costs tens of milliseconds, so it runs only when the first
// request asks DefaultRoots. The pool must outlive every request; null until one is installed.
using RootsSource = const RootPool& (*)();
void SetDefaultRoots(RootsSource source);
const RootPool* DefaultRoots();

// Resolves a host name to addresses (numeric strings). dnsfix installs the program's own;
// the default asks the system.
using Resolver = std::function<base::Result<std::vector<std::string>>(const base::Context&,
                                                                      const std::string& host)>;
void SetResolver(Resolver r);
base::Result<std::vector<std::string>> Resolve(const base::Context& ctx, const std::string& host);
// The error of a name that has no address: "lookup HOST: no such host".
base::Error NoSuchHost(std::string_view host);

// Splits "host:port" or "[v6]:port".
base::Result<std::pair<std::string, std::string>> SplitHostPort(std::string_view address);

// The addresses a connection must not reach: true for a numeric address to refuse. It judges
// each resolved address, so no name can point around it; empty refuses nothing.
using Refuse = std::function<bool(std::string_view ip)>;

// Whether ip (numeric) is on this machine or its local network: loopback, private (RFC 1918),
// link-local, unique-local (fc00::/7) or unspecified. An IPv4 address written as IPv6 counts as
// that IPv4 address. Refuse it where a stranger chooses the address (a picture in a mail).
bool LocalAddress(std::string_view ip);

// Connects over TCP to address ("host:port"), trying each resolved address in turn, except those
// refuse names. The timeout and the context's deadline both bound the connect.
base::Result<std::unique_ptr<Stream>> DialTCP(const base::Context& ctx, std::string_view address,
                                              base::Duration timeout, const Refuse& refuse = {});

// Connects over TCP and completes a TLS handshake (SNI = the host part of address), verifying
// the chain against roots and the certificate against the host name. The timeout covers the
// connect and the handshake together.
base::Result<std::unique_ptr<Stream>> DialTLS(const base::Context& ctx, std::string_view address,
                                              base::Duration timeout, const RootPool& roots,
                                              const Refuse& refuse = {});

// Upgrades a stream that DialTCP made to TLS in place (STARTTLS), verifying the peer exactly as
// DialTLS does, with host as the name its certificate must carry. The TLS stream shares the
// socket: closing either closes both, and plain must outlive it. The caller must have consumed
// every byte the peer sent in the clear: anything buffered beyond that is the caller's to refuse.
base::Result<std::unique_ptr<Stream>> StartTLS(const base::Context& ctx, Stream& plain,
                                               std::string_view host, base::Duration timeout,
                                               const RootPool& roots);

// Ties a stream to a context: a cancel aborts the stream with the context's error. Unregisters
// when destroyed; once the destructor has returned, the stream is never touched again.
class CancelWatch {
 public:
  CancelWatch(const base::Context& ctx, Stream& s);
  ~CancelWatch();
  CancelWatch(const CancelWatch&) = delete;
  CancelWatch& operator=(const CancelWatch&) = delete;

  struct Target;

 private:
  base::Context ctx_;
  uint64_t id_;
  std::shared_ptr<Target> target_;
};

}  // namespace net
