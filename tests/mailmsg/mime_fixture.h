// Reading the message fixtures kept beside the tests.
#pragma once

#include <fstream>
#include <sstream>
#include <string>

inline std::string fixture(const std::string& name) {
  std::ifstream in(std::string(PENWICK_SOURCE_DIR) + "/tests/mailmsg/fixtures/" + name,
                   std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}
