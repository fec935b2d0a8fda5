// Picture decoding: the format by its first bytes, the pixel cap by its header, one large
// decode at a time in the whole process, and a time budget for each picture.
#include "store/codec.h"

#include <chrono>
#include <malloc.h>
#include <cstring>
#include <mutex>

#include "absl/synchronization/mutex.h"
#include "absl/time/clock.h"
#include "absl/time/time.h"
#include "mailmsg/picture.h"
#include "store/codecs.h"

namespace store {

namespace {

// Larger pictures take the process's one slot for large decodes. Each check of an account runs
// beside the others, and each web picture of a message is fetched and stored on its own thread:
// without the slot, eight large pictures would each hold their decoder's buffers at once.
constexpr int64_t kLargePixels = 2'000'000;
// Time a picture may take to decode, from when it starts: several times what the largest
// picture allowed needs on the tablet.
constexpr auto kPictureBudget = std::chrono::seconds(10);
constexpr auto kSlotPoll = std::chrono::milliseconds(20);

// Picture buffers are megabytes, made and dropped on the check's threads. With glibc's sliding
// threshold they soon come from each thread's own heap and stay there once freed (eight threads
// storing eight pictures one after another kept 330 MB); mapped, they go back at once.
void mapLargeBuffers() {
  static std::once_flag once;
  std::call_once(once, [] { mallopt(M_MMAP_THRESHOLD, 1 << 20); });
}

// The slot is the process's: pictures of every check and every account share it.
struct largeSlot {
  absl::Mutex mu;
  absl::CondVar freed;  // signalled when busy becomes false
  bool busy ABSL_GUARDED_BY(mu) = false;
};

largeSlot& theSlot() {
  static largeSlot s;
  return s;
}

// Holds the slot for one decode when the picture is large; Ok is false when ctx was done before
// the slot came free.
class slotHold {
 public:
  slotHold(const base::Context& ctx, bool large) {
    if (!large) return;
    largeSlot& s = theSlot();
    absl::MutexLock lock(&s.mu);
    while (s.busy) {
      if (ctx.Done()) {
        ok_ = false;
        return;
      }
      s.freed.WaitWithDeadline(&s.mu, absl::Now() + absl::FromChrono(kSlotPoll));
    }
    s.busy = held_ = true;
  }
  ~slotHold() {
    if (!held_) return;
    largeSlot& s = theSlot();
    absl::MutexLock lock(&s.mu);
    s.busy = false;
    s.freed.Signal();
  }
  slotHold(const slotHold&) = delete;
  slotHold& operator=(const slotHold&) = delete;
  bool Ok() const { return ok_; }

 private:
  bool held_ = false, ok_ = true;
};

}  // namespace

std::optional<base::Image> decodeJPEG(std::string_view data) {
  base::Context ctx = base::Context::Background();
  decodeJob job{reinterpret_cast<const unsigned char*>(data.data()), data.size(), 0, 0, &ctx};
  return jpegDecode(job);
}

std::optional<base::Image> decodePicture(const base::Context& ctx, std::string_view data, int minWidth,
                                         int minHeight) {
  mapLargeBuffers();
  auto info = mailmsg::ReadPictureHeader(data);
  if (!info) return std::nullopt;
  const int64_t pixels = static_cast<int64_t>(info->Width) * info->Height;
  if (pixels > kMaxPicturePixels) return std::nullopt;
  slotHold slot(ctx, pixels > kLargePixels);
  if (!slot.Ok()) return std::nullopt;
  const base::Context budget = ctx.WithTimeout(kPictureBudget);
  const decodeJob job{reinterpret_cast<const unsigned char*>(data.data()), data.size(), minWidth, minHeight,
                      &budget};
  if (info->Format == "jpeg") return jpegDecode(job);
  if (info->Format == "png") return pngDecode(job);
  if (info->Format == "gif") return gifDecode(job);
  if (info->Format == "webp") return webpDecode(job);
  return std::nullopt;
}

}  // namespace store
