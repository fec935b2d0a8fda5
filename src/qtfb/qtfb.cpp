/*
 * Implements the display-server client. Connect opens a sequenced-packet Unix socket and sends the
 * initialize request. It reads a fixed-size reply naming a shared-memory key and size, checks that
 * memory against the size, maps it and then starts the reader thread. The reader takes one message
 * per recv and passes it to handle, which files input events into Input and rotations into
 * Rotation, until the server says terminate or the socket ends; then it closes Terminated. Update
 * requests are single sends on the same socket, and Close stops the reader before releasing the
 * descriptors and the mapping.
 */
#include "qtfb/qtfb.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "base/text.h"

namespace qtfb {

namespace {

constexpr uint32_t kDefaultKey = 245209899;

std::string errnoText(int e) { return std::strerror(e); }

}  // namespace

bool waitReadable(int fd, std::chrono::milliseconds timeout) {
  pollfd p{fd, POLLIN, 0};
  // The count is clamped to 2^30 milliseconds so it fits poll's int argument.
  int ms = static_cast<int>(std::min<int64_t>(timeout.count(), 1 << 30));
  for (;;) {
    int n = poll(&p, 1, ms);
    if (n < 0 && errno == EINTR) continue;
    return n > 0 && (p.revents & POLLIN);
  }
}

std::string SocketPath() {
  const char* p = std::getenv("PENWICK_QTFB_SOCKET");
  // An empty variable counts as unset.
  return p && *p ? std::string(p) : std::string(kSocketPath);
}

uint32_t KeyFrom(const char* value) {
  if (!value) return kDefaultKey;
  // A value ParseDecimal rejects falls back to the default, just as an absent one does.
  return base::ParseDecimal<uint32_t>(value).value_or(kDefaultKey);
}

uint32_t KeyFromEnv() { return KeyFrom(std::getenv("QTFB_KEY")); }

base::Result<std::unique_ptr<Client>> Client::Connect(uint32_t key, int format) {
  return Connect(key, format, SocketPath());
}

base::Result<std::unique_ptr<Client>> Client::Connect(uint32_t key, int format,
                                                      const std::string& path) {
  int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
  if (fd < 0) return base::Fail("socket: " + errnoText(errno));

  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  // The path must fit together with its terminating NUL, so Linux's 108-byte sun_path allows at
  // most 107 characters.
  if (path.size() >= sizeof addr.sun_path) {
    close(fd);
    return base::Fail("connect " + path + ": " + errnoText(ENAMETOOLONG));
  }
  // Copies the NUL as well.
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) < 0) {
    int e = errno;
    close(fd);
    return base::Fail("connect " + path + ": " + errnoText(e));
  }

  Request init = InitRequest(key, static_cast<uint8_t>(format));
  if (::send(fd, init.data(), init.size(), MSG_NOSIGNAL) < 0) {
    int e = errno;
    close(fd);
    return base::Fail("send init: " + errnoText(e));
  }

  Message resp{};
  ssize_t n;
  do {
    n = recv(fd, resp.data(), resp.size(), 0);
  } while (n < 0 && errno == EINTR);
  // A sequenced-packet socket keeps message boundaries, so one recv returns the whole reply.
  // Anything shorter than kMessageSize fails here, including 0 at end of stream and -1 on error.
  if (n < static_cast<ssize_t>(kMessageSize)) {
    std::string why = n < 0 ? errnoText(errno) : "response shorter than 32 bytes";
    close(fd);
    return base::Fail("recv init response (n=" + std::to_string(n) + "): " + why);
  }
  // The reply carries the shared-memory key at byte 8 and the buffer size at byte 16.
  auto shmKey = static_cast<int32_t>(get32(resp, 8));
  uint64_t size = get64(resp, 16);

  std::string shmPath = ShmPath(shmKey);
  int shmFD = open(shmPath.c_str(), O_RDWR | O_CLOEXEC);
  if (shmFD < 0) {
    int e = errno;
    close(fd);
    return base::Fail("open " + shmPath + ": " + errnoText(e));
  }
  // The announced size is the server's word; mapping past the file's end would turn every write
  // there into a SIGBUS, so the file must really be that large.
  struct stat st{};
  // The SIZE_MAX test matters where size_t is 32 bits, because mmap could not take a larger length
  // there.
  if (fstat(shmFD, &st) < 0 || static_cast<uint64_t>(st.st_size) < size || size == 0 ||
      size > SIZE_MAX) {
    close(shmFD);
    close(fd);
    return base::Fail("mmap: shared memory is " + std::to_string(st.st_size) + " bytes, " +
                      std::to_string(size) + " announced");
  }
  void* mem = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, shmFD, 0);
  if (mem == MAP_FAILED) {
    int e = errno;
    close(shmFD);
    close(fd);
    return base::Fail("mmap: " + errnoText(e));
  }

  // The reader starts only after every field is set, because it uses fd at once. Its raw pointer
  // stays valid because the destructor joins it through Close.
  std::unique_ptr<Client> c(new Client());
  c->fd = fd;
  c->shmFD = shmFD;
  c->Shm = std::span<uint8_t>(static_cast<uint8_t*>(mem), size);
  c->reader_ = std::thread([p = c.get()] { p->read(); });
  return c;
}

Client::~Client() { Close(); }

void Client::Close() {
  // Fields are reset to -1 or empty below, so a second Close, such as the destructor's after an
  // explicit one, does nothing.
  if (fd >= 0) shutdown(fd, SHUT_RDWR);
  if (reader_.joinable()) reader_.join();
  if (!Shm.empty()) munmap(Shm.data(), Shm.size());
  Shm = {};
  if (shmFD >= 0) close(shmFD);
  shmFD = -1;
  if (fd >= 0) close(fd);
  fd = -1;
}

base::Status Client::send(const Request& r) {
  if (::send(fd, r.data(), r.size(), MSG_NOSIGNAL) < 0) return base::Fail(errnoText(errno));
  return base::Ok();
}

base::Status Client::FullUpdate() { return send(FullUpdateRequest()); }

base::Status Client::PartialUpdate(int x, int y, int width, int height) {
  return send(PartialUpdateRequest(x, y, width, height));
}

base::Status Client::SetRefreshMode(Refresh mode) {
  return send(RefreshModeRequest(mode));
}

base::Status Client::RequestFullRefresh() { return send(FullRefreshRequest()); }

void Client::read() {
  for (;;) {
    Message buf{};
    // buf is zeroed each round, so fields past the end of a short message read as 0.
    ssize_t n = recv(fd, buf.data(), buf.size(), 0);
    if (n < 0 && errno == EINTR) continue;
    // A return of 0 means the peer closed the socket. Either that or an error ends the loop, and
    // Terminated is closed on every way out.
    if (n <= 0 || !handle(std::span<const uint8_t>(buf.data(), buf.size()))) break;
  }
  Terminated.Close();
}

bool Client::handle(std::span<const uint8_t> msg) {
  switch (msg[0]) {
    case kTerminate:
      return false;
    case kInput: {
      InputEvent ev{static_cast<int32_t>(get32(msg, 8)), static_cast<int32_t>(get32(msg, 12)),
                    static_cast<int32_t>(get32(msg, 16)), static_cast<int32_t>(get32(msg, 20)),
                    static_cast<int32_t>(get32(msg, 24)), std::chrono::steady_clock::now()};
      // When Input is full, AdmitInput may merge a waiting pen move to make room.
      Input.OfferWith(ev, AdmitInput);
      return true;
    }
    case kRotation:
    case kRotationAlt: {
      // Messages with a nonzero word at byte 8 are ignored. Only rotations 0 to 3 are kept, and
      // OfferNewest keeps the latest ones.
      if (get32(msg, 8) != 0) return true;
      auto r = static_cast<int32_t>(get32(msg, 12));
      if (r >= 0 && r <= 3) Rotation.OfferNewest(r);
      return true;
    }
    default:
      return true;
  }
}

}  // namespace qtfb
