/*
 * Decodes base64 into bytes, either in one call or across many. Feed carries a partly read group
 * from one call to the next in quad_, have_ and pads_, and Finish then writes out an unpadded last
 * group. DecodeBase64 runs Feed and then Finish on a single text.
 */
#include "mailmsg/base64.h"

#include <array>
#include <cstdint>

namespace mailmsg {
namespace {

// Each byte maps to its 6-bit value. Characters outside the alphabet map to -1 and '=' maps to -2.
constexpr std::array<int8_t, 256> makeTable() {
  std::array<int8_t, 256> t{};
  for (auto& v : t) v = -1;
  const char* a = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  for (int i = 0; i < 64; ++i) t[static_cast<unsigned char>(a[i])] = static_cast<int8_t>(i);
  t['='] = -2;
  return t;
}
constexpr auto kTable = makeTable();

}  // namespace

void Base64Decoder::Feed(std::string_view in, std::string& out, size_t limit) {
  const auto* p = reinterpret_cast<const unsigned char*>(in.data());
  const auto* end = p + in.size();
  if (padded_ && p != end) failed_ = true;
  if (failed_ || padded_) return;
  // Fast path: whole groups while nothing is pending and there is room for them.
  if (have_ == 0) {
    size_t room = limit > out.size() ? limit - out.size() : 0;
    // The fast path is bounded by both the whole input groups and the output room. For example, 10
    // input bytes with 5 bytes of room give min(2, 1) = 1 group.
    size_t groups = std::min(in.size() / 4, room / 3);
    size_t start = out.size();
    out.resize(start + groups * 3);
    char* o = out.data() + start;
    size_t done = 0;
    for (; done < groups; ++done, p += 4) {
      int a = kTable[p[0]], b = kTable[p[1]], c = kTable[p[2]], d = kTable[p[3]];
      // A negative entry (padding or a bad character) breaks before p advances, so the loop below
      // reads that group again one character at a time.
      if ((a | b | c | d) < 0) break;
      uint32_t v = (uint32_t(a) << 18) | (uint32_t(b) << 12) | (uint32_t(c) << 6) | uint32_t(d);
      *o++ = static_cast<char>(v >> 16);
      *o++ = static_cast<char>(v >> 8);
      *o++ = static_cast<char>(v);
    }
    // Drops the bytes reserved for groups that were not decoded.
    out.resize(start + done * 3);
  }
  for (; p != end; ++p) {
    if (out.size() >= limit) return;
    int v = kTable[*p];
    if (v == -1 || (padded_)) {
      failed_ = true;
      return;
    }
    if (v == -2) {
      // Padding is only allowed as the third or fourth character of a group.
      if (have_ + pads_ < 2) {
        failed_ = true;
        return;
      }
      ++pads_;
    } else {
      if (pads_ > 0) {
        failed_ = true;
        return;
      }
      quad_ = (quad_ << 6) | static_cast<unsigned>(v);
      ++have_;
    }
    if (have_ + pads_ < 4) continue;
    // Padding shifts the missing bits in. For "QQ==", 12 bits become 24, and have_ - 1 = 1 byte is
    // written.
    unsigned bits = quad_ << (6 * pads_);
    char bytes[3] = {static_cast<char>(bits >> 16), static_cast<char>(bits >> 8),
                     static_cast<char>(bits)};
    size_t n = static_cast<size_t>(have_ - 1);
    if (n > limit - out.size()) n = limit - out.size();
    out.append(bytes, n);
    padded_ = pads_ > 0;
    quad_ = 0;
    have_ = 0;
    pads_ = 0;
  }
}

void Base64Decoder::Finish(std::string& out, size_t limit) {
  // A single leftover character holds only 6 bits, less than one byte.
  if (failed_ || have_ < 2 || out.size() >= limit) return;
  // With three characters, 18 bits shift left by 6 and give two bytes.
  unsigned bits = quad_ << (6 * (4 - have_));
  char bytes[2] = {static_cast<char>(bits >> 16), static_cast<char>(bits >> 8)};
  size_t n = std::min(static_cast<size_t>(have_ - 1), limit - out.size());
  out.append(bytes, n);
  have_ = 0;
  quad_ = 0;
}

bool DecodeBase64(std::string_view in, std::string& out) {
  Base64Decoder d;
  d.Feed(in, out);
  if (d.failed()) return false;
  d.Finish(out);
  return true;
}

}  // namespace mailmsg
