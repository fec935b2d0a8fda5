/*
 * Builds fixed-size little-endian requests and messages byte by byte in zero-filled arrays, and
 * decodes requests back into Decoded for the server side. Each offset is a byte position within
 * the 24-byte request or 32-byte message.
 */
#include "qtfb/wire.h"

#include <string>

namespace qtfb {

Request InitRequest(uint32_t key, uint8_t format) {
  Request r{};
  r[0] = kInit;
  // The key occupies bytes 4 to 7, lowest byte first: 0x01020304 becomes 04 03 02 01.
  put32(r, 4, key);
  r[8] = format;
  return r;
}

Request FullUpdateRequest() {
  Request r{};
  r[0] = kUpdate;
  r[4] = 0;
  return r;
}

Request PartialUpdateRequest(int32_t x, int32_t y, int32_t w, int32_t h) {
  Request r{};
  r[0] = kUpdate;
  r[4] = 1;
  // Negative values travel as two's complement, for example -1 as FF FF FF FF, and DecodeRequest's
  // casts restore them.
  put32(r, 8, static_cast<uint32_t>(x));
  put32(r, 12, static_cast<uint32_t>(y));
  put32(r, 16, static_cast<uint32_t>(w));
  put32(r, 20, static_cast<uint32_t>(h));
  return r;
}

// Linear scan of the table; the first matching entry wins.
std::optional<PixelFormat> FormatByCode(int code) {
  for (const PixelFormat& f : kFormats)
    if (f.code == code) return f;
  return std::nullopt;
}

std::optional<PixelFormat> FormatForPanel(int width, int height) {
  for (const PixelFormat& f : kFormats)
    if (f.width == width && f.height == height) return f;
  return std::nullopt;
}

Request RefreshModeRequest(Refresh mode) {
  Request r{};
  r[0] = kSetRefreshMode;
  put32(r, 4, static_cast<uint32_t>(mode));
  return r;
}

Request FullRefreshRequest() {
  Request r{};
  r[0] = kFullRefresh;
  return r;
}

Message InitResponse(int32_t shmKey, uint64_t size) {
  Message m{};
  // Byte 0 stays zero; the key sits at byte 8 and the 64-bit size at byte 16.
  put32(m, 8, static_cast<uint32_t>(shmKey));
  put64(m, 16, size);
  return m;
}

Message InputMessage(const InputEvent& ev) {
  Message m{};
  m[0] = kInput;
  put32(m, 8, static_cast<uint32_t>(ev.Type));
  put32(m, 12, static_cast<uint32_t>(ev.DevID));
  put32(m, 16, static_cast<uint32_t>(ev.X));
  put32(m, 20, static_cast<uint32_t>(ev.Y));
  put32(m, 24, static_cast<uint32_t>(ev.D));
  return m;
}

Message RotationMessage(int32_t rotation, uint32_t check) {
  Message m{};
  m[0] = kRotation;
  put32(m, 8, check);
  put32(m, 12, static_cast<uint32_t>(rotation));
  return m;
}

Message TerminateMessage() {
  Message m{};
  m[0] = kTerminate;
  return m;
}

std::optional<Decoded> DecodeRequest(std::span<const uint8_t> b) {
  // Longer input is accepted and only its first 24 bytes are read.
  if (b.size() < kRequestSize) return std::nullopt;
  Decoded d;
  d.kind = b[0];
  switch (d.kind) {
    case kInit:
      d.key = get32(b, 4);
      d.format = b[8];
      break;
    case kUpdate:
      // Any byte 4 other than 1 counts as a full update.
      d.partial = b[4] == 1;
      if (d.partial) {
        d.x = static_cast<int32_t>(get32(b, 8));
        d.y = static_cast<int32_t>(get32(b, 12));
        d.w = static_cast<int32_t>(get32(b, 16));
        d.h = static_cast<int32_t>(get32(b, 20));
      }
      break;
    case kSetRefreshMode:
      d.mode = static_cast<int32_t>(get32(b, 4));
      break;
    case kFullRefresh:
      break;
    default:
      // Unknown kinds yield nothing, and the server then skips the record.
      return std::nullopt;
  }
  return d;
}

// A negative key gives a name such as qtfb_-5.
std::string ShmPath(int32_t key) { return "/dev/shm/qtfb_" + std::to_string(key); }

}  // namespace qtfb
