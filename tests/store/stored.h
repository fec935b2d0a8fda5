// What the store's tests and the application's tests of the cache look at in the data folder:
// a stored file's permissions, and a JPEG to store.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "base/image.h"
#include "pdfout/jpeg.h"

namespace testkit {

// The permission bits of path, or -1 when it is missing.
inline int mode(const std::string& path) {
  struct stat sb {};
  if (::stat(path.c_str(), &sb) != 0) return -1;
  return static_cast<int>(sb.st_mode & 0777);
}

// A red picture of w x h as a JPEG.
inline std::string jpeg(int w, int h) {
  base::Image img = base::Image::Filled(w, h, {200, 30, 30, 255});
  std::string out;
  EXPECT_TRUE(pdfout::encodeJPEG(img, 80, out));
  return out;
}

}  // namespace testkit
