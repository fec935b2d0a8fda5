// Which addresses belong to this machine or its local network, for connections that must stay
// on the public Internet.
#include <arpa/inet.h>

#include <array>
#include <cstdint>
#include <string>

#include "net/net.h"

namespace net {

namespace {

bool localV4(const std::array<uint8_t, 4>& a) {
  return a[0] == 127                                  // loopback
         || a[0] == 0                                 // "this host": Linux connects it to itself
         || a[0] == 10                                // private
         || (a[0] == 172 && (a[1] & 0xF0) == 16)      // private
         || (a[0] == 192 && a[1] == 168)              // private
         || (a[0] == 169 && a[1] == 254);             // link-local
}

}  // namespace

bool LocalAddress(std::string_view ip) {
  const std::string s(ip);
  std::array<uint8_t, 4> v4;
  if (inet_pton(AF_INET, s.c_str(), v4.data()) == 1) return localV4(v4);
  std::array<uint8_t, 16> v6;
  if (inet_pton(AF_INET6, s.c_str(), v6.data()) != 1) return false;
  bool zeroTo10 = true;
  for (int i = 0; i < 10; ++i) zeroTo10 = zeroTo10 && v6[i] == 0;
  // An IPv4 address written as IPv6 (::ffff:a.b.c.d) reaches that IPv4 address.
  if (zeroTo10 && v6[10] == 0xFF && v6[11] == 0xFF) return localV4({v6[12], v6[13], v6[14], v6[15]});
  if (zeroTo10 && v6[10] == 0 && v6[11] == 0 && v6[12] == 0 && v6[13] == 0 && v6[14] == 0 &&
      v6[15] <= 1)
    return true;                                                 // :: and ::1
  return (v6[0] == 0xFE && (v6[1] & 0xC0) == 0x80)               // link-local fe80::/10
         || (v6[0] & 0xFE) == 0xFC;                              // unique-local fc00::/7
}

}  // namespace net
