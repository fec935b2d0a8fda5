// The TLS client stream: OpenSSL over our own non-blocking socket, so that deadlines, Close and
// cancellation behave exactly as on a plain TCP stream.
#include <arpa/inet.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <sys/socket.h>

#include <atomic>
#include <cerrno>
#include <cstdint>

#include "absl/synchronization/mutex.h"
#include "base/text.h"
#include "net/net.h"
#include "net/netfd.h"
#include "net/tcpstream.h"
#include "net/vocab.h"


namespace net {

RootPool::RootPool() : store_(X509_STORE_new()) {}
RootPool::~RootPool() { X509_STORE_free(store_); }

size_t RootPool::AddPEM(std::string_view pem) {
  if (pem.empty() || pem.size() > static_cast<size_t>(INT32_MAX)) return 0;
  BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
  if (!bio) return 0;
  size_t added = 0;
  // Reads every certificate block; text between blocks (names, comments) is skipped.
  while (X509* cert = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr)) {
    if (X509_STORE_add_cert(store_, cert) == 1) ++added;
    X509_free(cert);
  }
  BIO_free(bio);
  ERR_clear_error();  // the end of the text shows up as a "no start line" error
  return added;
}

namespace {

// The text of the last OpenSSL error, or fallback when the queue is empty.
std::string sslErrorText(const char* fallback) {
  unsigned long e = ERR_get_error();
  ERR_clear_error();
  if (e == 0) return fallback;
  const char* reason = ERR_reason_error_string(e);
  return reason ? reason : fallback;
}

class TLSStream : public Stream {
 public:
  TLSStream(std::shared_ptr<netfd::Socket> s, SSL* ssl, std::string peer)
      : s_(std::move(s)), ssl_(ssl), peer_(std::move(peer)) {}
  ~TLSStream() override {
    Close();
    SSL_free(ssl_);
  }

  // Drives one OpenSSL call to completion, waiting on the socket as OpenSSL asks. op returns
  // OpenSSL's result (1 = done) and is retried with the same arguments after each wait.
  template <class Op>
  Status drive(const char* what, Op op) {
    for (;;) {
      if (auto e = s_->Aborted()) return std::unexpected(Wrap(std::string(what) + " " + peer_, *e));
      int rc, err;
      {
        absl::MutexLock lock(&mu_);
        ERR_clear_error();
        rc = op();
        err = rc == 1 ? SSL_ERROR_NONE : SSL_get_error(ssl_, rc);
      }
      switch (err) {
        case SSL_ERROR_NONE:
          return Ok();
        case SSL_ERROR_WANT_READ:
        case SSL_ERROR_WANT_WRITE:
          if (auto w = s_->Wait(err == SSL_ERROR_WANT_READ ? POLLIN : POLLOUT); !w) {
            return std::unexpected(Wrap(std::string(what) + " " + peer_, w.error()));
          }
          continue;
        case SSL_ERROR_ZERO_RETURN:
          return Fail("EOF");
        case SSL_ERROR_SYSCALL:
          if (errno == 0 || errno == EAGAIN) return Fail("EOF");
          return std::unexpected(netfd::ErrnoError(std::string(what) + " " + peer_, errno));
        default:
          return Fail(std::string(what) + " " + peer_ + ": tls: " + sslErrorText("protocol error"));
      }
    }
  }

  Result<size_t> Read(std::span<char> buf) override {
    if (buf.empty()) return 0;
    size_t n = 0;
    PW_TRY(drive("read tcp", [&] { return SSL_read_ex(ssl_, buf.data(), buf.size(), &n); }));
    return n;
  }

  Status Write(std::string_view data) override {
    while (!data.empty()) {
      size_t n = 0;
      auto st =
          drive("write tcp", [&] { return SSL_write_ex(ssl_, data.data(), data.size(), &n); });
      if (!st) return st;
      data.remove_prefix(n);
    }
    return Ok();
  }

  Status Handshake() {
    return drive("tls handshake with", [&] { return SSL_connect(ssl_); });
  }

  void SetDeadline(std::optional<TimePoint> t) override { s_->SetDeadline(t); }
  void Close() override { Abort(netfd::ClosedError()); }
  // The SSL object is left alone here (it is not safe across threads); the socket's abort
  // wakes whoever is inside it.
  void Abort(Error why) override {
    s_->Abort(std::move(why));
    shutdown(s_->Fd(), SHUT_RDWR);
  }

  SSL* ssl() { return ssl_; }

 private:
  std::shared_ptr<netfd::Socket> s_;
  absl::Mutex mu_;  // one OpenSSL call at a time: a read and a write may come from two threads
  SSL* const ssl_ ABSL_PT_GUARDED_BY(mu_);
  std::string peer_;
};

// OpenSSL's socket BIO writes with write(2), which raises SIGPIPE, and so ends the program, on a
// connection the peer has reset. This one sends with MSG_NOSIGNAL and otherwise behaves alike.
int bioFd(BIO* b) { return static_cast<int>(reinterpret_cast<intptr_t>(BIO_get_data(b))); }

bool retryable(int err) { return err == EAGAIN || err == EWOULDBLOCK || err == EINTR; }

int bioWrite(BIO* b, const char* data, int len) {
  BIO_clear_retry_flags(b);
  ssize_t n = send(bioFd(b), data, static_cast<size_t>(len), MSG_NOSIGNAL);
  if (n < 0 && retryable(errno)) BIO_set_retry_write(b);
  return static_cast<int>(n);
}

int bioRead(BIO* b, char* buf, int len) {
  BIO_clear_retry_flags(b);
  ssize_t n = recv(bioFd(b), buf, static_cast<size_t>(len), 0);
  if (n < 0 && retryable(errno)) BIO_set_retry_read(b);
  return static_cast<int>(n);
}

long bioCtrl(BIO*, int cmd, long, void*) { return cmd == BIO_CTRL_FLUSH ? 1 : 0; }

int bioCreate(BIO* b) {
  BIO_set_init(b, 1);
  return 1;
}

BIO* newSocketBIO(int fd) {
  static BIO_METHOD* method = [] {
    BIO_METHOD* m = BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK, "penwick socket");
    BIO_meth_set_write(m, bioWrite);
    BIO_meth_set_read(m, bioRead);
    BIO_meth_set_ctrl(m, bioCtrl);
    BIO_meth_set_create(m, bioCreate);
    return m;
  }();
  BIO* b = BIO_new(method);
  if (b) BIO_set_data(b, reinterpret_cast<void*>(static_cast<intptr_t>(fd)));
  return b;
}

// A client context trusting only roots, TLS 1.2 at least.
SSL_CTX* newClientCtx(const RootPool& roots) {
  SSL_CTX* c = SSL_CTX_new(TLS_client_method());
  if (!c) return nullptr;
  SSL_CTX_set_min_proto_version(c, TLS1_2_VERSION);
  SSL_CTX_set1_cert_store(c, roots.Store());
  SSL_CTX_set_verify(c, SSL_VERIFY_PEER, nullptr);
  // Many servers drop the connection without a close_notify; that is an ordinary end here.
  SSL_CTX_set_options(c, SSL_OP_IGNORE_UNEXPECTED_EOF);
  SSL_CTX_set_mode(c, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
  // Read what the socket holds in one go rather than each record's header and body apart: a
  // message body is hundreds of records, and a system call costs more than decrypting one.
  SSL_CTX_set_read_ahead(c, 1);
  SSL_CTX_set_default_read_buffer_len(c, 64 * 1024);
  return c;
}

// Sets the name the peer's certificate must carry, and SNI for a host name.
bool expectHost(SSL* ssl, const std::string& host) {
  if (IsIPAddress(host))
    return X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl), host.c_str()) == 1;
  if (SSL_set_tlsext_host_name(ssl, host.c_str()) != 1) return false;
  SSL_set_hostflags(ssl, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
  return SSL_set1_host(ssl, host.c_str()) == 1;
}

// Completes a TLS handshake as a client over a connected socket: SNI, the chain checked against
// roots and the certificate against host. The deadline bounds the handshake; after it the socket
// gets the deadline after.
Result<std::unique_ptr<Stream>> handshake(const Context& ctx, std::shared_ptr<netfd::Socket> sock,
                                          const std::string& host, std::string peer,
                                          TimePoint deadline, std::optional<TimePoint> after,
                                          const RootPool& roots) {
  SSL_CTX* sctx = newClientCtx(roots);
  if (!sctx) return Fail("tls: " + sslErrorText("cannot make a TLS context"));
  SSL* ssl = SSL_new(sctx);
  SSL_CTX_free(sctx);  // the SSL keeps its own reference
  if (!ssl) return Fail("tls: " + sslErrorText("cannot make a TLS session"));
  auto stream = std::make_unique<TLSStream>(sock, ssl, std::move(peer));
  BIO* bio = newSocketBIO(sock->Fd());
  if (!bio) return Fail("tls: " + sslErrorText("cannot make a TLS session"));
  SSL_set_bio(ssl, bio, bio);  // the SSL owns the BIO from here
  if (!expectHost(ssl, host)) {
    return Fail("tls: " + sslErrorText("cannot set up the TLS session"));
  }

  sock->SetDeadline(deadline);
  CancelWatch watch(ctx, *stream);
  Status hs = stream->Handshake();
  if (!hs) {
    long v = SSL_get_verify_result(ssl);
    if (v != X509_V_OK) {
      return Fail(std::string("tls: failed to verify certificate: x509: ") +
                  X509_verify_cert_error_string(v));
    }
    return std::unexpected(hs.error());
  }
  sock->SetDeadline(after);
  return std::unique_ptr<Stream>(std::move(stream));
}

TimePoint deadlineOf(const Context& ctx, Duration timeout) {
  TimePoint deadline = Clock::now() + timeout;
  if (auto d = ctx.Deadline(); d && *d < deadline) deadline = *d;
  return deadline;
}

}  // namespace

Result<std::unique_ptr<Stream>> DialTLS(const Context& ctx, std::string_view address,
                                        Duration timeout, const RootPool& roots,
                                        const Refuse& refuse) {
  const TimePoint deadline = deadlineOf(ctx, timeout);
  auto hp = SplitHostPort(address);
  if (!hp) return std::unexpected(Wrap("dial tcp", hp.error()));
  auto sock = PW_TRY(netfd::Connect(ctx, address, deadline, refuse));
  return handshake(ctx, std::move(sock), hp->first, std::string(address), deadline, std::nullopt,
                   roots);
}

Result<std::unique_ptr<Stream>> StartTLS(const Context& ctx, Stream& plain, std::string_view host,
                                         Duration timeout, const RootPool& roots) {
  auto* tcp = dynamic_cast<TCPStream*>(&plain);
  if (!tcp) return Fail("tls: only a plain TCP connection can be upgraded");
  // The dialogue's own deadline stays in force, during the handshake and after it.
  const std::optional<TimePoint> dialogue = tcp->Socket()->Deadline();
  TimePoint deadline = deadlineOf(ctx, timeout);
  if (dialogue && *dialogue < deadline) deadline = *dialogue;
  return handshake(ctx, tcp->Socket(), std::string(host), tcp->Peer(), deadline, dialogue, roots);
}

}  // namespace net

namespace net {

namespace {
std::atomic<RootsSource> defaultRoots{nullptr};
}

void SetDefaultRoots(RootsSource source) { defaultRoots.store(source); }

const RootPool* DefaultRoots() {
  RootsSource source = defaultRoots.load();
  return source ? &source() : nullptr;
}

}  // namespace net
