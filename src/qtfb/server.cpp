/*
 * Runs a Unix SOCK_SEQPACKET listener on its own thread and serves one client at a time: Start
 * binds the socket and starts serve, which accepts a client and hands it to serveClient until the
 * stop eventfd becomes readable. The first decodable request must be an initialize. initialize
 * creates and maps a file under /dev/shm sized for the panel, answers with its key and size, and
 * marks the server connected. Later requests are appended under mu_, which also guards the client
 * descriptor, the mapping and the panel size, and changed_ wakes WaitConnected and WaitRequests.
 * The destructor signals the eventfd, shuts the client down, joins the thread, then removes the
 * socket file and the shared-memory file.
 */
#include "qtfb/server.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "absl/time/time.h"

namespace qtfb {

// Unknown codes return false and leave width and height untouched; code 6, for example, gives 954
// x 1696.
bool PanelSize(int format, int* width, int* height) {
  auto f = FormatByCode(format);
  if (!f) return false;
  *width = f->width, *height = f->height;
  return true;
}

base::Result<std::unique_ptr<Server>> Server::Start(ServerOptions opt,
                                                    std::function<void(const Decoded&)> onRequest) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  // sun_path needs room for the terminating NUL, hence the >= test; memcpy copies size + 1 bytes
  // to include it.
  if (opt.path.size() >= sizeof addr.sun_path) return base::Fail("socket path too long");
  std::memcpy(addr.sun_path, opt.path.c_str(), opt.path.size() + 1);
  int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
  if (fd < 0) return base::Fail(std::string("socket: ") + std::strerror(errno));
  // A socket file left at the path would make bind fail with EADDRINUSE, so it is removed first
  // and any unlink error is ignored.
  unlink(opt.path.c_str());
  if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) < 0 || listen(fd, 4) < 0) {
    std::string e = std::strerror(errno);
    close(fd);
    return base::Fail("listen " + opt.path + ": " + e);
  }
  std::unique_ptr<Server> s(new Server());
  s->opt_ = std::move(opt);
  s->onRequest_ = std::move(onRequest);
  s->listenFD_ = fd;
  s->stopFD_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  // The thread holds a raw pointer, which stays valid because the destructor joins it before any
  // member is destroyed.
  s->thread_ = std::thread([p = s.get()] { p->serve(); });
  return s;
}

Server::~Server() {
  uint64_t one = 1;
  (void)!write(stopFD_, &one, sizeof one);
  CloseConnection();
  // Joining before closing the descriptors keeps the thread from polling a closed or reused
  // descriptor.
  if (thread_.joinable()) thread_.join();
  close(listenFD_);
  close(stopFD_);
  unlink(opt_.path.c_str());
  dropShm();
}

void Server::dropShm() {
  absl::MutexLock lock(&mu_);
  if (!shm_.empty()) munmap(shm_.data(), shm_.size());
  shm_ = {};
  if (!shmPath_.empty()) unlink(shmPath_.c_str());
  shmPath_.clear();
}

// serve accepts clients one after another until the server is destroyed.
void Server::serve() {
  for (;;) {
    pollfd p[2] = {{listenFD_, POLLIN, 0}, {stopFD_, POLLIN, 0}};
    if (poll(p, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (p[1].revents) return;
    int c = accept4(listenFD_, nullptr, nullptr, SOCK_CLOEXEC);
    if (c < 0) continue;
    // serveClient runs on this thread, so a second client waits in the listen backlog until the
    // first one ends.
    serveClient(c);
  }
}

void Server::serveClient(int fd) {
  ucred cred{};
  socklen_t len = sizeof cred;
  // If getsockopt fails, cred stays zeroed and PeerPid reports 0.
  getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len);
  {
    absl::MutexLock lock(&mu_);
    clientFD_ = fd;
    peer_ = cred.pid;
    requests_.clear();
  }
  bool initialized = false;
  for (;;) {
    pollfd p[2] = {{fd, POLLIN, 0}, {stopFD_, POLLIN, 0}};
    if (poll(p, 2, -1) < 0 && errno == EINTR) continue;
    if (p[1].revents) break;
    std::array<uint8_t, 64> buf{};
    // SEQPACKET returns one record per recv; anything past 64 bytes is dropped, and records under
    // 24 bytes fail to decode.
    ssize_t n = recv(fd, buf.data(), buf.size(), 0);
    if (n <= 0) break;
    auto d = DecodeRequest(std::span<const uint8_t>(buf.data(), static_cast<size_t>(n)));
    // Undecodable records are skipped, even before initialize.
    if (!d) continue;
    if (!initialized) {
      if (d->kind != kInit || !initialize(fd, *d)) break;
      initialized = true;
      continue;
    }
    {
      absl::MutexLock lock(&mu_);
      requests_.push_back(*d);
      changed_.SignalAll();
    }
    // The callback runs outside mu_, so it may call Send or Requests without deadlocking.
    if (onRequest_) onRequest_(*d);
  }
  absl::MutexLock lock(&mu_);
  // The mapping is kept, so Frame stays readable after the client leaves until the next initialize
  // or the destructor.
  if (clientFD_ >= 0) close(clientFD_);
  clientFD_ = -1;
  connected_ = false;
  changed_.SignalAll();
}

bool Server::initialize(int fd, const Decoded& init) {
  int w = 0, h = 0;
  if (!PanelSize(init.format, &w, &h)) return false;
  dropShm();
  // Computed in 64 bits; format 3 gives 1620 * 2160 * 2 = 6,998,400 bytes.
  uint64_t size = opt_.shmSize ? opt_.shmSize : static_cast<uint64_t>(w) * h * kBytesPerPixel;
  auto key = static_cast<int32_t>(init.key);
  std::string path = ShmPath(key);
  int shm = open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (shm < 0) return false;
  void* mem = MAP_FAILED;
  if (ftruncate(shm, static_cast<off_t>(size)) == 0)
    mem = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, shm, 0);
  close(shm);
  if (mem == MAP_FAILED) {
    unlink(path.c_str());
    return false;
  }
  {
    absl::MutexLock lock(&mu_);
    shmPath_ = path;
    shm_ = std::span<uint8_t>(static_cast<uint8_t*>(mem), size);
    format_ = init.format;
    width_ = w;
    height_ = h;
  }
  // announce changes only the size that is reported, not the size of the mapping.
  Message resp = InitResponse(key, opt_.announce ? opt_.announce : size);
  // With initResponseBytes 20, the 64-bit size at bytes 16 to 23 is cut off after four bytes.
  size_t n = std::min(opt_.initResponseBytes, resp.size());
  if (::send(fd, resp.data(), n, MSG_NOSIGNAL) < 0) return false;
  if (opt_.rotateAtConnect >= 0) {
    Message rot = RotationMessage(opt_.rotateAtConnect);
    if (::send(fd, rot.data(), rot.size(), MSG_NOSIGNAL) < 0) return false;
  }
  absl::MutexLock lock(&mu_);
  connected_ = true;
  changed_.SignalAll();
  return true;
}

bool Server::WaitConnected(std::chrono::milliseconds timeout) {
  absl::MutexLock lock(&mu_);
  const absl::Time end = absl::Now() + absl::FromChrono(timeout);
  // WaitWithDeadline returns true on timeout; the loop also absorbs spurious wakeups.
  while (!connected_ && !changed_.WaitWithDeadline(&mu_, end)) {
  }
  return connected_;
}

bool Server::Connected() const {
  absl::MutexLock lock(&mu_);
  return connected_;
}

std::span<const uint8_t> Server::Frame() const {
  absl::MutexLock lock(&mu_);
  return shm_;
}
int Server::Width() const {
  absl::MutexLock lock(&mu_);
  return width_;
}
int Server::Height() const {
  absl::MutexLock lock(&mu_);
  return height_;
}
int Server::Format() const {
  absl::MutexLock lock(&mu_);
  return format_;
}
pid_t Server::PeerPid() const {
  absl::MutexLock lock(&mu_);
  return peer_;
}

base::Status Server::Send(const Message& m) {
  absl::MutexLock lock(&mu_);
  // Sending under mu_ keeps the reader from closing the descriptor in the middle of the send.
  if (clientFD_ < 0) return base::Fail("no client");
  if (::send(clientFD_, m.data(), m.size(), MSG_NOSIGNAL) < 0)
    return base::Fail(std::strerror(errno));
  return base::Ok();
}

void Server::CloseConnection() {
  absl::MutexLock lock(&mu_);
  // shutdown wakes both the client and our own reader; the reader closes the descriptor.
  if (clientFD_ >= 0) shutdown(clientFD_, SHUT_RDWR);
}

std::vector<Decoded> Server::Requests() const {
  absl::MutexLock lock(&mu_);
  return requests_;
}

size_t Server::RequestCount() const {
  absl::MutexLock lock(&mu_);
  return requests_.size();
}

bool Server::WaitRequests(size_t n, std::chrono::milliseconds timeout) const {
  absl::MutexLock lock(&mu_);
  const absl::Time end = absl::Now() + absl::FromChrono(timeout);
  while (requests_.size() < n && !changed_.WaitWithDeadline(&mu_, end)) {
  }
  return requests_.size() >= n;
}

}  // namespace qtfb
