// The display server's side of the protocol, as the program relies on it: it accepts one client
// at a time, answers the initialize request with a shared frame buffer, records every request and
// sends input, rotations and the terminate message. The simulator, the tests and the benchmarks
// stand in for AppLoad's server with it.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "absl/synchronization/mutex.h"
#include "base/error.h"
#include "qtfb/wire.h"

namespace qtfb {

// PanelSize gives the upright panel of a pixel-format code (3, 6 or 0); false for other codes.
bool PanelSize(int format, int* width, int* height);

struct ServerOptions {
  std::string path;              // the socket to listen on
  uint64_t shmSize = 0;          // frame-buffer bytes; 0 sizes it for the format
  size_t initResponseBytes = 32;  // less than 32 plays a server that answers short
  uint64_t announce = 0;          // the size announced; 0 announces the real one
  int rotateAtConnect = -1;       // a rotation sent right after the initialize answer
};

class Server {
 public:
  // onRequest, when given, runs on the server's thread after each request is recorded.
  static base::Result<std::unique_ptr<Server>> Start(
      ServerOptions opt, std::function<void(const Decoded&)> onRequest = {});
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // WaitConnected waits for a client to finish the initialize exchange.
  bool WaitConnected(std::chrono::milliseconds timeout);
  bool Connected() const;
  // The frame buffer of the current client and its upright panel size.
  std::span<const uint8_t> Frame() const;
  int Width() const;
  int Height() const;
  int Format() const;
  pid_t PeerPid() const;

  base::Status Send(const Message& m);
  base::Status SendInput(const InputEvent& ev) { return Send(InputMessage(ev)); }
  base::Status SendRotation(int r) { return Send(RotationMessage(r)); }
  // CloseConnection ends the current client's connection, as a server that goes away does.
  void CloseConnection();

  // Requests after the initialize request, in arrival order.
  std::vector<Decoded> Requests() const;
  size_t RequestCount() const;
  // WaitRequests waits until at least n requests were recorded.
  bool WaitRequests(size_t n, std::chrono::milliseconds timeout) const;

 private:
  Server() = default;
  void serve();
  void serveClient(int fd);
  bool initialize(int fd, const Decoded& init);
  void dropShm();

  ServerOptions opt_;
  std::function<void(const Decoded&)> onRequest_;
  int listenFD_ = -1;
  int stopFD_ = -1;  // eventfd that wakes the server's thread for shutdown
  std::thread thread_;

  mutable absl::Mutex mu_;
  mutable absl::CondVar changed_;  // signalled when connected_ or requests_ change
  int clientFD_ ABSL_GUARDED_BY(mu_) = -1;
  pid_t peer_ ABSL_GUARDED_BY(mu_) = 0;
  bool connected_ ABSL_GUARDED_BY(mu_) = false;
  int format_ ABSL_GUARDED_BY(mu_) = 0;
  int width_ ABSL_GUARDED_BY(mu_) = 0;
  int height_ ABSL_GUARDED_BY(mu_) = 0;
  std::string shmPath_ ABSL_GUARDED_BY(mu_);
  std::span<uint8_t> shm_ ABSL_GUARDED_BY(mu_);
  std::vector<Decoded> requests_ ABSL_GUARDED_BY(mu_);
};

}  // namespace qtfb
