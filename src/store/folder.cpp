// The data folder: mail.json written whole, stored pictures in img and PDFs in files (named by
// the SHA-1 of their keys), and their pruning.
#include "store/folder.h"

#include <openssl/sha.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <set>
#include <vector>

#include "base/files.h"
#include "base/scale.h"
#include "base/text.h"
#include "mailmsg/picture.h"
#include "pdfout/jpeg.h"
#include "store/codec.h"

namespace store {

namespace {

constexpr int kMaxStoredHeight = 1400;
constexpr int kStoredQuality = 85;
constexpr size_t kMaxStoredPicture = 64u << 20;  // a stored JPEG is far smaller than this

std::string sha1Hex(std::string_view key) {
  unsigned char d[SHA_DIGEST_LENGTH];
  SHA1(reinterpret_cast<const unsigned char*>(key.data()), key.size(), d);
  std::string out;
  for (unsigned char c : d) {
    out += base::kLowerHex[c >> 4];
    out += base::kLowerHex[c & 15];
  }
  return out;
}

// Transparent parts become white: the stored JPEG has no alpha, and the page is white.
void onWhite(base::Image& pic) {
  for (int y = 0; y < pic.height; y++) {
    uint8_t* p = pic.Row(y);
    for (int x = 0; x < pic.width; x++, p += 4) {
      int a = p[3];
      for (int c = 0; c < 3; c++) p[c] = static_cast<uint8_t>((p[c] * a + 255 * (255 - a) + 127) / 255);
      p[3] = 255;
    }
  }
}

}  // namespace

bool makeDir(const std::string& dir, mode_t mode) {
  if (::mkdir(dir.c_str(), mode) == 0) {
    ::chmod(dir.c_str(), mode);  // mkdir applies the umask
    return true;
  }
  return errno == EEXIST;
}

base::Status writeCache(const std::string& dataDir, std::string_view text) {
  return makeDir(dataDir, 0755) ? base::WriteFileWhole(dataDir + "/mail.json", text, 0600)
                                : base::Fail("the data folder could not be made");
}

void dropHalfWritten(const std::string& dataDir) {
  std::error_code ec;
  std::filesystem::remove(dataDir + "/mail.json.tmp", ec);
}

// The size a picture of w x h is stored at, for a text column of the given width.
std::pair<int, int> storedSize(int w, int h, int column) {
  int64_t W = w, H = h;
  if (W > column) {
    H = H * column / W;
    W = column;
  }
  if (H > kMaxStoredHeight) {
    W = W * kMaxStoredHeight / H;
    H = kMaxStoredHeight;
  }
  return {static_cast<int>(std::max<int64_t>(W, 1)), static_cast<int>(std::max<int64_t>(H, 1))};
}

std::string imgPath(const std::string& dataDir, const std::string& key) {
  return dataDir + "/img/" + sha1Hex(key) + ".jpg";
}

std::string filePath(const std::string& dataDir, const std::string& key) {
  return dataDir + "/files/" + sha1Hex(key) + ".pdf";
}

std::string keep(const base::Context& ctx, const std::string& dataDir, const std::string& key,
                 std::string_view data, int column) {
  auto info = mailmsg::ReadPictureHeader(data);
  if (!info || static_cast<int64_t>(info->Width) * info->Height > kMaxPicturePixels) return "";
  auto [w, h] = storedSize(info->Width, info->Height, std::max(column, 1));
  // Decoded no larger than about twice the stored size, whatever the picture's own.
  auto pic = decodePicture(ctx, data, w, h);
  if (!pic) return "";
  onWhite(*pic);
  base::Image fitted = base::Scale(*pic, {0, 0, pic->width, pic->height}, w, h);
  pic.reset();
  std::string jpeg;
  if (!pdfout::encodeJPEG(fitted, kStoredQuality, jpeg)) return "";
  if (!makeDir(dataDir, 0755) || !makeDir(dataDir + "/img", 0700)) return "";
  std::string path = imgPath(dataDir, key);
  if (!base::WriteFileWhole(path, jpeg, 0600)) return "";
  return path;
}

std::string keepFile(const std::string& dataDir, const std::string& key, std::string_view data) {
  if (!makeDir(dataDir, 0755) || !makeDir(dataDir + "/files", 0700)) return "";
  std::string path = filePath(dataDir, key);
  if (!base::WriteFileWhole(path, data, 0600)) return "";
  return path;
}

std::optional<base::Image> loadPicture(const std::string& path) {
  auto data = base::ReadFile(path, kMaxStoredPicture);
  if (!data) return std::nullopt;
  return decodeJPEG(*data);
}

void prune(const std::string& dataDir, const saved& s) {
  std::set<std::string> used;
  for (const auto& [k, b] : s.Boxes) {
    for (const auto& m : b.Msgs) {
      for (const auto& bl : m.Blocks)
        if (!bl.Image.empty()) used.insert(bl.Image);
      for (const auto& f : m.Files) used.insert(f.Path);
    }
  }
  namespace fs = std::filesystem;
  for (const char* sub : {"/img", "/files"}) {
    std::error_code ec;
    std::string dir = dataDir + sub;
    std::vector<std::string> gone;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
      std::string path = dir + "/" + it->path().filename().string();
      if (!used.contains(path)) gone.push_back(path);
    }
    for (const auto& p : gone) fs::remove(p, ec);
  }
}

}  // namespace store
