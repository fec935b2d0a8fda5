// The display server's wire format: 24-byte requests from the program, 32-byte messages back,
// little-endian integers, unused bytes zero. Both sides are here so that the simulator and the
// tests speak exactly what the client sends and relies on.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace qtfb {

inline constexpr size_t kRequestSize = 24;
inline constexpr size_t kMessageSize = 32;

// Request kinds (byte 0 of what the client sends).
inline constexpr uint8_t kInit = 0;
inline constexpr uint8_t kUpdate = 1;
inline constexpr uint8_t kSetRefreshMode = 5;
inline constexpr uint8_t kFullRefresh = 6;

// Message kinds (byte 0 of what the server sends).
inline constexpr uint8_t kTerminate = 3;
inline constexpr uint8_t kInput = 4;
inline constexpr uint8_t kRotation = 7;
inline constexpr uint8_t kRotationAlt = 8;

// Refresh modes, the number sent with kSetRefreshMode: one scale from quickest to cleanest. A
// higher mode takes longer on the glass and leaves a cleaner picture, a lower one answers the pen
// sooner and leaves more of the previous picture behind. The server gives no figures in
// milliseconds, so only this order is known. The user picks the numbers by option, and any
// number, named or not, goes to the server as it is.
enum class Refresh : int32_t {
  Fastest = 0,   // quickest, least clean
  Faster = 1,    // quicker than Fast, less clean
  Fast = 2,      // between the two ends; the usual mode for typing and handwriting
  Normal = 3,    // the server's ordinary update: slower, cleaner
  Cleanest = 4,  // slowest, cleanest; the usual mode between screens
};

// The pixel formats a frame buffer can be asked for, one per panel: the code sent in the
// initialize request and the panel held upright. Every one is RGB565, two bytes a pixel, rows of
// width pixels with no padding; the client, the simulator's server and the presenter all size
// the frame buffer from this table.
struct PixelFormat {
  uint8_t code;
  int width, height;
};
inline constexpr int kBytesPerPixel = 2;
inline constexpr PixelFormat kFormats[] = {
    {3, 1620, 2160},  // the Paper Pro
    {6, 954, 1696},   // the Paper Pro Move
    {0, 1404, 1872},  // the 1404 x 1872 panel
};
// The format with this code, or none.
std::optional<PixelFormat> FormatByCode(int code);
// The format for a panel of this upright size, or none.
std::optional<PixelFormat> FormatForPanel(int width, int height);

using Request = std::array<uint8_t, kRequestSize>;
using Message = std::array<uint8_t, kMessageSize>;

// Input event kinds (InputEvent::Type) that the program acts on; the server may send others.
inline constexpr int32_t kTouchDown = 16, kTouchUp = 17, kPenDown = 32, kPenUp = 33,
                         kPenMove = 34;

struct InputEvent {
  int32_t Type = 0;
  int32_t DevID = 0;
  int32_t X = 0;
  int32_t Y = 0;
  int32_t D = 0;
  // When the reader took it off the socket (not part of the message): how long a key was held
  // is told from these, so a slow redraw between a touch and its release never makes a tap a hold.
  std::chrono::steady_clock::time_point At{};
  // The same event is the same message, whenever it arrived.
  bool operator==(const InputEvent& o) const {
    return Type == o.Type && DevID == o.DevID && X == o.X && Y == o.Y && D == o.D;
  }
};

inline void put32(std::span<uint8_t> b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; i++) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}
inline void put64(std::span<uint8_t> b, size_t at, uint64_t v) {
  for (int i = 0; i < 8; i++) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}
inline uint32_t get32(std::span<const uint8_t> b, size_t at) {
  uint32_t v = 0;
  for (int i = 0; i < 4; i++) v |= static_cast<uint32_t>(b[at + i]) << (8 * i);
  return v;
}
inline uint64_t get64(std::span<const uint8_t> b, size_t at) {
  uint64_t v = 0;
  for (int i = 0; i < 8; i++) v |= static_cast<uint64_t>(b[at + i]) << (8 * i);
  return v;
}

// Client → server.
Request InitRequest(uint32_t key, uint8_t format);
Request FullUpdateRequest();
Request PartialUpdateRequest(int32_t x, int32_t y, int32_t w, int32_t h);
Request RefreshModeRequest(Refresh mode);
Request FullRefreshRequest();

// Server → client.
Message InitResponse(int32_t shmKey, uint64_t size);
Message InputMessage(const InputEvent& ev);
Message RotationMessage(int32_t rotation, uint32_t check = 0);
Message TerminateMessage();

// A request as the server understands it.
struct Decoded {
  uint8_t kind = 0;
  uint32_t key = 0;    // initialize
  uint8_t format = 0;  // initialize
  bool partial = false;
  int32_t x = 0, y = 0, w = 0, h = 0;  // partial update
  int32_t mode = 0;                    // set refresh mode
};
std::optional<Decoded> DecodeRequest(std::span<const uint8_t> b);

// The shared-memory file of a key.
std::string ShmPath(int32_t key);

}  // namespace qtfb
