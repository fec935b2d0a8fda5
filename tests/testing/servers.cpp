#include "testing/servers.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <openssl/pem.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <utility>

namespace testkit {

TempDir::TempDir() {
  const char* base = std::getenv("TMPDIR");
  std::string tmpl = std::string(base && *base ? base : "/tmp") + "/penwick-test-XXXXXX";
  if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
  path_ = tmpl;
}

TempDir::~TempDir() {
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

int BindLoopback(int type, int port) {
  int fd = socket(AF_INET, type | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  int one = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

int LocalPort(int fd) {
  sockaddr_in a{};
  socklen_t len = sizeof a;
  if (getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) return -1;
  return ntohs(a.sin_port);
}

namespace {

// Test cases run as separate processes in parallel (ctest -j), and a port handed out here is free
// only until the server it is meant for binds it. So each port is also claimed with a lock file
// that this process holds until it exits: no other test process gets the same port meanwhile.
// The claims live in this user's own folder (scripts/demo/servers.sh shares it): one that another
// user made first, or a symlink, is not used, and no claim follows a symlink.
bool claimPort(int port) {
  const char* base = std::getenv("TMPDIR");
  const std::string dir = std::string(base && *base ? base : "/tmp") + "/penwick-ports-" +
                          std::to_string(geteuid());
  mkdir(dir.c_str(), 0700);
  struct stat st{};
  if (lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid() ||
      (st.st_mode & 0777) != 0700) {
    return true;  // nowhere safe to keep claims: the port is still very likely free
  }
  const std::string path = dir + "/" + std::to_string(port);
  int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return errno != ELOOP;  // a symlink where a claim should be: try another port
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    close(fd);
    return false;
  }
  return true;  // fd stays open, holding the claim, for the life of the process
}

}  // namespace

int FreePort() {
  for (int attempt = 0; attempt < 50; ++attempt) {
    int t = BindLoopback(SOCK_STREAM, 0);
    if (t < 0) continue;
    int port = LocalPort(t);
    int u = BindLoopback(SOCK_DGRAM, port);
    close(t);
    if (u >= 0) {
      close(u);
      if (claimPort(port)) return port;
    }
  }
  throw std::runtime_error("no free port");
}

bool WaitForTCP(int port, std::chrono::milliseconds timeout) {
  auto end = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < end) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool ok = connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    close(fd);
    if (ok) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

Blackhole::Blackhole(const std::string& ip, int port) : ip_(ip) {
  listenFd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  if (inet_pton(AF_INET, ip.c_str(), &a.sin_addr) != 1 ||
      bind(listenFd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
      listen(listenFd_, 0) != 0) {
    throw std::runtime_error("blackhole: cannot listen on " + ip);
  }
  port_ = LocalPort(listenFd_);
  // One connection fills the queue; it is never accepted.
  filler_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (connect(filler_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    a.sin_port = htons(static_cast<uint16_t>(port_));
    if (connect(filler_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
      throw std::runtime_error("blackhole: cannot fill the queue");
    }
  }
}

Blackhole::~Blackhole() {
  close(filler_);
  close(listenFd_);
}

Process::Process(std::vector<std::string> argv, const std::string& logPath) {
  std::vector<char*> args;
  for (auto& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  const pid_t parent = getpid();
  // A child started from the main thread ends with the process that started it, however that
  // ends (a failed assertion, a signal, a benchmark stopped early), so no server outlives its
  // test. From another thread it would end with that thread, so there it is left to the
  // destructor.
  const bool mainThread = gettid() == parent;
  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    if (mainThread) {
      prctl(PR_SET_PDEATHSIG, SIGTERM);
      if (getppid() != parent) _exit(127);  // the parent was already gone
    }
    if (!logPath.empty()) {
      int fd = open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (fd >= 0) {
        dup2(fd, 1);
        dup2(fd, 2);
      }
    }
    execvp(args[0], args.data());
    _exit(127);
  }
}

Process::~Process() {
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  for (int i = 0; i < 100; ++i) {
    if (waitpid(pid_, nullptr, WNOHANG) == pid_) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  kill(pid_, SIGKILL);
  waitpid(pid_, nullptr, 0);
}

bool Process::Running() { return pid_ > 0 && waitpid(pid_, nullptr, WNOHANG) == 0; }

ServerConn::~ServerConn() {
  SSL_free(ssl_);
  close(fd_);
}

std::string ServerConn::ReadSome() {
  if (!buf_.empty()) return std::exchange(buf_, {});
  char tmp[4096];
  size_t n = 0;
  if (SSL_read_ex(ssl_, tmp, sizeof tmp, &n) != 1) return {};
  return std::string(tmp, n);
}

std::optional<std::string> ServerConn::ReadLine() {
  for (;;) {
    size_t nl = buf_.find('\n');
    if (nl != std::string::npos) {
      std::string line = buf_.substr(0, nl + 1);
      buf_.erase(0, nl + 1);
      return line;
    }
    char tmp[4096];
    size_t n = 0;
    if (SSL_read_ex(ssl_, tmp, sizeof tmp, &n) != 1) return std::nullopt;
    buf_.append(tmp, n);
  }
}

bool ServerConn::Write(const std::string& data) {
  size_t n = 0;
  return data.empty() || SSL_write_ex(ssl_, data.data(), data.size(), &n) == 1;
}

void ServerConn::WaitForClose() {
  while (!ReadSome().empty()) {
  }
}

TLSServer::TLSServer(const KeyPair& kp, Handler handler) : handler_(std::move(handler)) {
  ctx_ = SSL_CTX_new(TLS_server_method());
  BIO* b = BIO_new_mem_buf(kp.certPEM.data(), static_cast<int>(kp.certPEM.size()));
  X509* cert = PEM_read_bio_X509(b, nullptr, nullptr, nullptr);
  BIO_free(b);
  b = BIO_new_mem_buf(kp.keyPEM.data(), static_cast<int>(kp.keyPEM.size()));
  EVP_PKEY* key = PEM_read_bio_PrivateKey(b, nullptr, nullptr, nullptr);
  BIO_free(b);
  if (!cert || !key || SSL_CTX_use_certificate(ctx_, cert) != 1 ||
      SSL_CTX_use_PrivateKey(ctx_, key) != 1) {
    throw std::runtime_error("TLS server: bad certificate or key");
  }
  X509_free(cert);
  EVP_PKEY_free(key);
  listenFd_ = BindLoopback(SOCK_STREAM, 0);
  if (listenFd_ < 0 || listen(listenFd_, 16) != 0) throw std::runtime_error("listen failed");
  port_ = LocalPort(listenFd_);
  acceptor_ = std::thread([this] { acceptLoop(); });
}

void TLSServer::acceptLoop() {
  while (!stop_) {
    pollfd p{listenFd_, POLLIN, 0};
    if (poll(&p, 1, 100) <= 0) continue;
    int fd = accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    std::lock_guard lock(mu_);
    conns_.push_back(fd);
    threads_.emplace_back([this, fd] {
      // A client that has already gone must not end the test by a broken-pipe signal when
      // this side writes (an alert, a session ticket). The signal is the writing thread's own,
      // so blocking it here leaves the client's threads as they are.
      sigset_t pipe;
      sigemptyset(&pipe);
      sigaddset(&pipe, SIGPIPE);
      pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
      SSL* ssl = SSL_new(ctx_);
      SSL_set_fd(ssl, fd);
      if (SSL_accept(ssl) != 1) {
        ++failed_;
        SSL_free(ssl);
      } else {
        ServerConn c(dup(fd), ssl);
        handler_(c);
      }
      // Closed for real, so the client sees its writes refused from now on.
      std::lock_guard lock(mu_);
      std::erase(conns_, fd);
      close(fd);
    });
  }
}

TLSServer::~TLSServer() {
  stop_ = true;
  acceptor_.join();
  {
    std::lock_guard lock(mu_);
    for (int fd : conns_) shutdown(fd, SHUT_RDWR);  // wakes handlers blocked in a read
  }
  for (auto& t : threads_) t.join();
  close(listenFd_);
  SSL_CTX_free(ctx_);
}

}  // namespace testkit
