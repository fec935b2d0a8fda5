// The server list: MAIL_DNS, the built-in pair and resolv.conf, in that order.
#include "testing/servers.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "dnsfix/dnsfix.h"

namespace dnsfix {
namespace {

using List = std::vector<std::string>;

// withPort adds port 53 when none is given, brackets bare IPv6 addresses, keeps an explicit port
// and leaves an empty string empty.
TEST(WithPort, Table) {
  const std::pair<const char*, const char*> cases[] = {
      {"", ""},
      {"192.0.2.1", "192.0.2.1:53"},
      {"192.0.2.1:5353", "192.0.2.1:5353"},
      {"dns.example", "dns.example:53"},
      {"2001:db8::1", "[2001:db8::1]:53"},
      {"[2001:db8::1]:5353", "[2001:db8::1]:5353"},
      {"[2001:db8::1]", "[2001:db8::1]:53"},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(withPort(in), want) << in;
}

class ResolvConf : public ::testing::Test {
 protected:
  std::string write(const std::string& text) {
    std::string path = dir_.File("resolv.conf");
    std::ofstream(path) << text;
    return path;
  }
  testkit::TempDir dir_;
};

TEST_F(ResolvConf, OnlyNameserverLinesCount) {
  std::string path = write(
      "# written by hand\n"
      "search home.example\n"
      "nameserver 192.0.2.53 # the router\n"
      "Nameserver 192.0.2.54\n"
      "nameserver\n"
      "; nameserver 192.0.2.55\n"
      "  nameserver\t2001:db8::53;old\n"
      "nameserver 192.0.2.56:5300 extra words\n"
      "options rotate\n");
  // Only lines whose first word is lowercase "nameserver" and that name an address count, at any
  // indent and with a space or tab. Text after "#" or ";" is cut, and words after the address are
  // ignored. A missing file gives an empty list.
  EXPECT_EQ(systemServers(path), (List{"192.0.2.53:53", "[2001:db8::53]:53", "192.0.2.56:5300"}));
  EXPECT_EQ(systemServers(dir_.File("missing.conf")), List{});
}

struct EnvCase {
  const char* mailDNS;  // nullptr: unset
  List want;
};

TEST_F(ResolvConf, ServersFromEnvironment) {
  std::string path = write("nameserver 192.0.2.9\nnameserver 8.8.8.8\nnameserver 2001:db8::1\n");
  const EnvCase cases[] = {
      {"system", {}},
      {"  SyStEm ", {}},
      {" 192.0.2.1 , 2001:db8::1 ,, 192.0.2.7:5353 ",
       {"192.0.2.1:53", "[2001:db8::1]:53", "192.0.2.7:5353", "192.0.2.9:53", "8.8.8.8:53"}},
      {"", {"8.8.8.8:53", "1.1.1.1:53", "192.0.2.9:53", "[2001:db8::1]:53"}},
      {nullptr, {"8.8.8.8:53", "1.1.1.1:53", "192.0.2.9:53", "[2001:db8::1]:53"}},
  };
  for (const auto& c : cases) {
    if (c.mailDNS) {
      setenv("MAIL_DNS", c.mailDNS, 1);
    } else {
      unsetenv("MAIL_DNS");
    }
    EXPECT_EQ(servers(path), c.want) << (c.mailDNS ? c.mailDNS : "(unset)");
  }
  // Unset again so that tests run later see no MAIL_DNS.
  unsetenv("MAIL_DNS");
}

}  // namespace
}  // namespace dnsfix
