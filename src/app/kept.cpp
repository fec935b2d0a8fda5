#include "app/kept.h"

#include "app/app.h"

namespace app {

base::Image* keptPicture::current(App& a) const {
  // After anything else was presented the panel may show something else; a turn of the panel
  // drops the picture with the renderer's other caches.
  std::optional<base::Image>& kept = a.r.kept;
  if (at_ == 0 || at_ != a.presented || !kept) return nullptr;
  return &*kept;
}

void keptPicture::whole(App& a, base::Image&& img) {
  a.present(img);
  if (a.r.kept) ui::Recycle(std::move(*a.r.kept));
  a.r.kept = std::move(img);
  at_ = a.presented;
}

void keptPicture::part(App& a, const std::vector<ui::Rect>& changed) {
  if (!a.r.kept) return;
  for (const ui::Rect& r : changed) a.presentRect(*a.r.kept, r);
  at_ = a.presented;
}

}  // namespace app
