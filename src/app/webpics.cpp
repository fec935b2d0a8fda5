// The pictures of a parsed message: inline ones stored where the HTML shows them, web pictures
// downloaded (when allowed) in parallel, and pictures that were only attached after the text.
#include <algorithm>
#include <thread>

#include "app/app.h"
#include "mailmsg/picture.h"
#include "store/folder.h"

namespace app {

namespace {

constexpr auto kDownloadTime = std::chrono::seconds(20);
constexpr size_t kMaxDownload = 10'485'760;
constexpr char kUserAgent[] = "Mozilla/5.0 (X11; Linux aarch64) Penwick/2.0";
constexpr char kAcceptPictures[] = "image/jpeg,image/png,image/webp,image/gif;q=0.8";

}  // namespace

std::optional<std::string> App::download(const base::Context& ctx, const std::string& url) {
  // Without mu: Pictures is set before any thread starts.
  const HTTPGet& pictures = ABSL_TS_UNCHECKED_READ(cfg).Pictures;
  if (!pictures) return std::nullopt;
  base::Context dctx = ctx.WithTimeout(kDownloadTime);
  // One byte more than allowed tells a picture that is too large from one that just fits: a cut
  // picture would decode as a grey smear.
  auto r = pictures(dctx, url, {{"User-Agent", kUserAgent}, {"Accept", kAcceptPictures}},
                    kMaxDownload + 1);
  if (!r || r->Status != 200 || r->Body.size() > kMaxDownload) return std::nullopt;
  auto info = mailmsg::ReadPictureHeader(r->Body);
  if (!info || info->Width < mailmsg::kMinPictureWidth || info->Height < mailmsg::kMinPictureHeight)
    return std::nullopt;
  return std::move(r->Body);
}

std::vector<article::Block> App::pictures2(const base::Context& ctx, const std::string& key,
                                           std::vector<std::string>& attach, mailmsg::Parsed& p,
                                           int column) {
  auto& blocks = p.Blocks;
  // Plain text, the most common case, has nothing to store: its blocks are the final ones.
  const bool pictures = std::any_of(blocks.begin(), blocks.end(), [](const auto& b) { return !b.Image.empty(); });
  if (!pictures && p.Images.empty()) return std::move(blocks);
  // Without mu: the data folder is set before any thread starts.
  const std::string& dir = ABSL_TS_UNCHECKED_READ(cfg).DataDir;
  std::vector<std::string> paths(blocks.size());
  std::vector<bool> used(p.Images.size(), false);
  for (size_t i = 0; i < blocks.size(); i++) {
    const std::string& ref = blocks[i].Image;
    if (!ref.starts_with("cid:")) continue;
    std::string_view cid = std::string_view(ref).substr(4);
    for (size_t j = 0; j < p.Images.size(); j++) {
      if (p.Images[j].CID.empty() || p.Images[j].CID != cid) continue;
      used[j] = true;
      paths[i] = store::keep(ctx, dir, key + "|" + std::to_string(j), p.Images[j].Data, column);
    }
  }
  // Web pictures: one thread each, each writing only its own slot; all are joined before the
  // slots are read. The parser keeps at most a handful of pictures per message.
  std::vector<std::thread> web;
  if (webImages) {
    for (size_t i = 0; i < blocks.size(); i++) {
      const std::string& ref = blocks[i].Image;
      if (ref.empty() || ref.starts_with("cid:")) continue;
      auto fetch = [this, &ctx, &dir, &key, &ref, &paths, i, column] {
        if (auto data = download(ctx, ref))
          paths[i] = store::keep(ctx, dir, key + "|web|" + std::to_string(i), *data, column);
      };
      try {
        web.emplace_back(fetch);
      } catch (const std::system_error&) {
        fetch();  // no thread to be had: fetch it here
      }
    }
  }
  for (auto& t : web) t.join();

  // A long plain-text message has thousands of blocks: they are moved, not copied.
  std::vector<article::Block> out;
  out.reserve(blocks.size() + p.Images.size());
  for (size_t i = 0; i < blocks.size(); i++) {
    if (blocks[i].Image.empty()) {
      out.push_back(std::move(blocks[i]));
    } else if (!paths[i].empty()) {
      out.push_back({false, std::move(paths[i]), std::move(blocks[i].Text)});
    }
  }
  for (size_t j = 0; j < p.Images.size(); j++) {
    if (used[j]) continue;
    std::string path =
        store::keep(ctx, dir, key + "|" + std::to_string(j), p.Images[j].Data, column);
    if (!path.empty()) {
      out.push_back({false, path, p.Images[j].Name});
    } else if (!p.Images[j].Name.empty()) {
      attach.push_back(p.Images[j].Name);
    }
  }
  return out;
}

}  // namespace app
