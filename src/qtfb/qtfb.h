// qtfb: the client of AppLoad's display server. It opens the connection and the shared frame
// buffer, sends update requests, and runs one reader that turns incoming messages into the three
// queues the input loop waits on.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <thread>

#include "base/error.h"
#include "qtfb/input.h"
#include "qtfb/queue.h"
#include "qtfb/wire.h"

namespace qtfb {

// The display server's socket. PENWICK_QTFB_SOCKET overrides it, for the simulator and tests only,
// so that parallel tests each talk to their own server.
inline constexpr const char* kSocketPath = "/tmp/qtfb.sock";
std::string SocketPath();

// KeyFromEnv reads QTFB_KEY (set by AppLoad); 245209899 when unset or not a 32-bit number.
uint32_t KeyFromEnv();
// KeyFrom is KeyFromEnv's parser, for a value that may be absent.
uint32_t KeyFrom(const char* value);

class Client {
 public:
  // Connect opens the server's socket, sends the initialize request and maps the frame buffer.
  static base::Result<std::unique_ptr<Client>> Connect(uint32_t key, int format);
  static base::Result<std::unique_ptr<Client>> Connect(uint32_t key, int format,
                                                       const std::string& path);
  ~Client();
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  base::Status FullUpdate();
  base::Status PartialUpdate(int x, int y, int width, int height);
  base::Status SetRefreshMode(Refresh mode);
  base::Status RequestFullRefresh();
  // Close unmaps the frame buffer and closes the files. It also shuts the socket down and waits
  // for the reader, so that no thread is left reading a descriptor number that may be reused.
  void Close();

  int fd = -1;
  int shmFD = -1;
  std::span<uint8_t> Shm;
  int Width = 1620;
  int Height = 2160;
  // When Input is full, pen moves are merged and pen-downs and pen-ups kept (qtfb/input.h).
  Queue<InputEvent> Input{kInputCapacity};
  Queue<int> Rotation{4};
  Signal Terminated;

 private:
  Client() = default;
  base::Status send(const Request& r);
  void read();
  // handle files one received message into the queues; false when the reader must end.
  bool handle(std::span<const uint8_t> msg);

  std::thread reader_;
  friend struct ClientTestAccess;
};

}  // namespace qtfb
