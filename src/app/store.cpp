// The application's side of the mail store: mail.json written in order by one writer task, with
// a failed write in the status line; pruning held back while a check stores files; and the small
// cache of stored pictures decoded for display.
#include <functional>

#include "app/app.h"
#include "store/folder.h"

namespace app {

namespace {

constexpr size_t kMaxDecoded = 8;  // decoded pictures held for display

// Writes each text the writer hands out, in order, until none waits; failed hears of each write
// that did not reach the disk.
void writeAll(latestWriter& w, const std::string& dir,
              const std::function<void(const base::Error&)>& failed) {
  while (std::optional<std::string> text = w.Next()) {
    if (base::Status written = store::writeCache(dir, *text); !written) failed(written.error());
  }
}

}  // namespace

void App::save() {
  // Encoding even a cache of some hundred messages takes a millisecond or two; the write, synced
  // to the disk, takes many times that and goes to the writer, off the lock.
  if (!mailWriter->Put(encodeSaved(st))) return;  // the writer under way writes it next
  const bool started = spawn([this, w = mailWriter, dir = cfg.DataDir] {
    writeAll(*w, dir, [this](const base::Error& e) {
      absl::MutexLock lock(&mu);
      notWritten(e);
      if (inboxShown()) draw();
    });
  });
  if (started) return;
  // No thread to be had: written here, as it always could be.
  writeAll(*mailWriter, cfg.DataDir, [this](const base::Error& e) {
    mu.AssertHeld();  // written here, under the caller's hold of mu
    notWritten(e);
  });
}

void App::notWritten(const base::Error& e) {
  // What did not reach the disk is gone at the next start: the user must hear of it.
  addStatus(kNotWritten + e.text);
}

void App::prune() {
  // A check that is still running has written files it has not yet recorded in st; its own end
  // prunes, so a deletion or an account removal finishing meanwhile leaves the folders alone.
  if (loading) return;
  store::prune(cfg.DataDir, st);
  // A half-written cache of a program killed while saving; one the writer is writing now is left
  // to it.
  mailWriter->WhileIdle([&] {
    mu.AssertHeld();  // run here, before WhileIdle returns
    store::dropHalfWritten(cfg.DataDir);
  });
}

std::shared_ptr<const base::Image> App::picture(const std::string& path) {
  absl::MutexLock lock(&imu);
  if (auto it = pictures.find(path); it != pictures.end()) return it->second;
  auto img = store::loadPicture(path);
  if (!img) return nullptr;
  // The cache is emptied rather than trimmed: articles show a few pictures at a time.
  if (pictures.size() >= kMaxDecoded) pictures.clear();
  auto p = std::make_shared<const base::Image>(std::move(*img));
  pictures[path] = p;
  return p;
}

}  // namespace app
