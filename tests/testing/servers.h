// Test fixtures for real and scripted peers on loopback: temporary folders, free ports, child
// processes (dnsmasq, Dovecot, ...) that die with the fixture, and a small TLS server whose
// per-connection behaviour the test writes.
#pragma once

#include <openssl/ssl.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "testing/testca.h"

namespace testkit {

// A fresh folder under $TMPDIR (or /tmp), removed with everything in it on destruction.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& Path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// A loopback port nobody listens on right now (TCP and UDP both free), which no other test
// process is handed while this one runs.
int FreePort();

// A socket of the given type (SOCK_STREAM or SOCK_DGRAM, flags allowed) bound to 127.0.0.1:port
// (0 = any free port); -1 on failure. LocalPort tells which port a bound socket got.
int BindLoopback(int type, int port);
int LocalPort(int fd);

// Waits until something accepts TCP connections on 127.0.0.1:port; false after timeout.
bool WaitForTCP(int port, std::chrono::milliseconds timeout = std::chrono::seconds(20));

// A loopback port whose connects never complete: a listener whose one-place queue is already
// full, so the kernel drops further connection requests as a route to nowhere would.
class Blackhole {
 public:
  explicit Blackhole(const std::string& ip = "127.0.0.1", int port = 0);
  ~Blackhole();
  Blackhole(const Blackhole&) = delete;
  Blackhole& operator=(const Blackhole&) = delete;
  int Port() const { return port_; }
  std::string Address() const { return ip_ + ":" + std::to_string(port_); }

 private:
  std::string ip_;
  int listenFd_ = -1, filler_ = -1, port_ = 0;
};

// A child process, killed (SIGTERM, then SIGKILL) and reaped on destruction. Its standard output
// and error go to logPath when given.
class Process {
 public:
  Process(std::vector<std::string> argv, const std::string& logPath = "");
  ~Process();
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;
  int Pid() const { return pid_; }
  bool Running();

 private:
  int pid_ = -1;
};

// One accepted, handshaken TLS connection of TLSServer, with blocking helpers for scripts.
class ServerConn {
 public:
  ServerConn(int fd, SSL* ssl) : fd_(fd), ssl_(ssl) {}
  ~ServerConn();
  // Reads up to and including "\n"; nullopt at the end of the stream.
  std::optional<std::string> ReadLine();
  // Reads whatever arrives next; empty at the end of the stream.
  std::string ReadSome();
  bool Write(const std::string& data);
  // Blocks until the peer closes the connection (a stalled server).
  void WaitForClose();

 private:
  int fd_;
  SSL* ssl_;
  std::string buf_;
};

// A TLS server on 127.0.0.1 at a free port. Each connection is handshaken with the given pair
// and handed to handler on its own thread; a failed handshake is counted and dropped.
class TLSServer {
 public:
  using Handler = std::function<void(ServerConn&)>;
  TLSServer(const KeyPair& kp, Handler handler);
  ~TLSServer();
  int Port() const { return port_; }
  std::string Address() const { return "127.0.0.1:" + std::to_string(port_); }
  int FailedHandshakes() const { return failed_.load(); }

 private:
  void acceptLoop();
  SSL_CTX* ctx_ = nullptr;
  Handler handler_;
  int listenFd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<int> failed_{0};
  std::mutex mu_;
  std::vector<int> conns_;
  std::vector<std::thread> threads_;
  std::thread acceptor_;
};

}  // namespace testkit
