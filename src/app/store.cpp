// The mail store on disk: mail.json, the stored pictures in img and PDFs in files (named by the
// SHA-1 of their keys), their pruning, and the small cache of pictures decoded for display.
#include <openssl/sha.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <set>

#include "app/app.h"
#include "app/codec.h"
#include "base/files.h"
#include "base/text.h"
#include "mailmsg/picture.h"
#include "pdfout/jpeg.h"
#include "ui/ui.h"

namespace app {

namespace {

constexpr int kMaxStoredHeight = 1400;
constexpr int kStoredQuality = 85;
constexpr size_t kMaxDecoded = 8;              // decoded pictures held for display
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

}  // namespace

bool makeDir(const std::string& dir, mode_t mode) {
  if (::mkdir(dir.c_str(), mode) == 0) {
    ::chmod(dir.c_str(), mode);  // mkdir applies the umask
    return true;
  }
  return errno == EEXIST;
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

namespace {

base::Status writeCache(const std::string& dir, std::string_view text) {
  return makeDir(dir, 0755) ? base::WriteFileWhole(dir + "/mail.json", text, 0600)
                            : base::Fail("the data folder could not be made");
}

// Writes each text the writer hands out, in order, until none waits; failed hears of each write
// that did not reach the disk.
void writeAll(latestWriter& w, const std::string& dir,
              const std::function<void(const base::Error&)>& failed) {
  while (std::optional<std::string> text = w.Next()) {
    if (base::Status written = writeCache(dir, *text); !written) failed(written.error());
  }
}

}  // namespace

void App::save() {
  // Encoding even a cache of some hundred messages takes a millisecond or two; the write, synced
  // to the disk, takes many times that and goes to the writer, off the lock.
  if (!mailWriter->Put(encodeSaved(st))) return;  // the writer under way writes it next
  const bool started = spawn([this, w = mailWriter, dir = cfg.DataDir] {
    writeAll(*w, dir, [this](const base::Error& e) {
      std::lock_guard lock(mu);
      notWritten(e);
      if (inboxShown()) draw();
    });
  });
  if (started) return;
  // No thread to be had: written here, as it always could be.
  writeAll(*mailWriter, cfg.DataDir, [this](const base::Error& e) { notWritten(e); });
}

void App::notWritten(const base::Error& e) {
  // What did not reach the disk is gone at the next start: the user must hear of it.
  addStatus(kNotWritten + e.text);
}

std::string App::imgPath(const std::string& key) const {
  return cfg.DataDir + "/img/" + sha1Hex(key) + ".jpg";
}

std::string App::filePath(const std::string& key) const {
  return cfg.DataDir + "/files/" + sha1Hex(key) + ".pdf";
}

std::string App::keep(const base::Context& ctx, const std::string& key, std::string_view data, int column) {
  auto info = mailmsg::ReadPictureHeader(data);
  if (!info || static_cast<int64_t>(info->Width) * info->Height > kMaxPicturePixels) return "";
  auto [w, h] = storedSize(info->Width, info->Height, std::max(column, 1));
  // Decoded no larger than about twice the stored size, whatever the picture's own.
  auto pic = decodePicture(ctx, data, w, h);
  if (!pic) return "";
  // Transparent parts become white: the stored JPEG has no alpha, and the page is white.
  for (int y = 0; y < pic->height; y++) {
    uint8_t* p = pic->Row(y);
    for (int x = 0; x < pic->width; x++, p += 4) {
      int a = p[3];
      for (int c = 0; c < 3; c++) p[c] = static_cast<uint8_t>((p[c] * a + 255 * (255 - a) + 127) / 255);
      p[3] = 255;
    }
  }
  base::Image fitted = ui::Scale(*pic, ui::Rect{0, 0, pic->width, pic->height}, w, h);
  pic.reset();
  std::string jpeg;
  if (!pdfout::encodeJPEG(fitted, kStoredQuality, jpeg)) return "";
  if (!makeDir(cfg.DataDir, 0755) || !makeDir(cfg.DataDir + "/img", 0700)) return "";
  std::string path = imgPath(key);
  if (!base::WriteFileWhole(path, jpeg, 0600)) return "";
  return path;
}

std::string App::keepFile(const std::string& key, std::string_view data) {
  if (!makeDir(cfg.DataDir, 0755) || !makeDir(cfg.DataDir + "/files", 0700)) return "";
  std::string path = filePath(key);
  if (!base::WriteFileWhole(path, data, 0600)) return "";
  return path;
}

void App::prune() {
  // A check that is still running has written files it has not yet recorded in st; its own end
  // prunes, so a deletion or an account removal finishing meanwhile leaves the folders alone.
  if (loading) return;
  std::set<std::string> used;
  for (const auto& [k, b] : st.Boxes) {
    for (const auto& m : b.Msgs) {
      for (const auto& bl : m.Blocks)
        if (!bl.Image.empty()) used.insert(bl.Image);
      for (const auto& f : m.Files) used.insert(f.Path);
    }
  }
  namespace fs = std::filesystem;
  for (const char* sub : {"/img", "/files"}) {
    std::error_code ec;
    std::string dir = cfg.DataDir + sub;
    std::vector<std::string> gone;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
      std::string path = dir + "/" + it->path().filename().string();
      if (!used.contains(path)) gone.push_back(path);
    }
    for (const auto& p : gone) fs::remove(p, ec);
  }
  // A half-written cache of a program killed while saving; one the writer is writing now is left
  // to it.
  mailWriter->WhileIdle([&] {
    std::error_code ec;
    fs::remove(cfg.DataDir + "/mail.json.tmp", ec);
  });
}

std::shared_ptr<const base::Image> App::picture(const std::string& path) {
  std::lock_guard lock(imu);
  if (auto it = pictures.find(path); it != pictures.end()) return it->second;
  auto data = base::ReadFile(path, kMaxStoredPicture);
  if (!data) return nullptr;
  auto img = decodeJPEG(*data);
  if (!img) return nullptr;
  // The cache is emptied rather than trimmed: articles show a few pictures at a time.
  if (pictures.size() >= kMaxDecoded) pictures.clear();
  auto p = std::make_shared<const base::Image>(std::move(*img));
  pictures[path] = p;
  return p;
}

}  // namespace app
