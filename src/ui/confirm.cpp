// The confirmation screen: the last screen before a reply leaves the tablet. It shows whom the
// reply goes to, its subject, the handwriting, the text with the quoted message and SEND, and
// afterwards that it was sent or why it was not.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "absl/strings/str_cat.h"
#include "absl/strings/str_join.h"
#include "ui/reply.h"
#include "ui/text.h"
#include "ui/ui.h"

namespace ui {
namespace {

// Copies the picture into the image with its top-left corner at (x, y), clipped to the image.
void paste(base::Image& img, const base::Image& pic, int x, int y) {
  int x0 = std::max(x, 0), x1 = std::min(x + pic.width, img.width);
  if (x0 >= x1) return;
  for (int row = std::max(y, 0); row < std::min(y + pic.height, img.height); ++row)
    std::memcpy(img.Row(row) + static_cast<size_t>(x0) * 4, pic.Row(row - y) + static_cast<size_t>(x0 - x) * 4,
                static_cast<size_t>(x1 - x0) * 4);
}

}  // namespace

std::pair<base::Image, ConfirmLayout> Renderer::Confirm(const ConfirmView& v) {
  const Geometry& g = Geom();
  const int W = g.W, H = g.H, M = g.M;
  base::Image img = blank();
  ConfirmLayout lay;
  lay.Back = g.BACK;
  const char* title = v.Queued ? "In the outbox" : v.Sent ? "Sent" : "Check before sending";
  // The bar's titles are red; a reply that is sent or waits is done with, so its title is not.
  topBar(img, v.Sent ? "< DONE" : "< EDIT", v.Sent ? "" : title, "", false);
  if (v.Sent) {
    const std::string t = upper(title);
    text(img, *btn, Black, W - M - btn->Width(t), 118, t);
  }

  std::string sentTo = "This ";
  sentTo += v.What;
  sentTo += v.Sent && !v.Queued ? " was sent to" : " will be sent to";
  text(img, *meta, Grey, M, 250, sentTo);
  textIn(img, *fromB, Black, M, W - M, 312, cut(*fromB, clean(v.To), W - 2 * M));
  // The others of a reply to all take lines of their own; the rest moves down by them.
  int y = 362;
  if (!v.Cc.empty()) {
    const std::string cc = absl::StrCat("Cc: ", absl::StrJoin(v.Cc, ", "));
    // Everyone must be seen before SEND: up to three lines, which hold a dozen addresses.
    for (const std::string& line : wrap(*snip, clean(cc), W - 2 * M, 3)) {
      text(img, *snip, Grey, M, y, line);
      y += 40;
    }
    y += 4;
  }
  text(img, *snip, Grey, M, y, cut(*snip, clean("Subject: " + v.Subject), W - 2 * M));
  if (!v.Files.empty()) {
    // What goes along is seen before SEND, as the others of a reply to all are.
    const std::string files = absl::StrCat("Attached: ", absl::StrJoin(v.Files, ", "));
    for (const std::string& line : wrap(*snip, clean(files), W - 2 * M, 2)) {
      y += 40;
      text(img, *snip, Grey, M, y, line);
    }
  }
  fill(img, M, y + 30, W - M, y + 31, LightGrey);

  int top = y + 50;
  if (v.Ink && !v.Ink->Empty()) {
    // Never enlarged; at most as high as the screen leaves room for beside the text.
    int room = std::clamp(H - 1122, 120, 900);
    base::Image pic = Fit(*v.Ink, {0, 0, v.Ink->width, v.Ink->height}, std::min(v.Ink->width, W - 2 * M),
                          std::min(v.Ink->height, room));
    paste(img, pic, M, top + 10);
    top += 40 + pic.height;
  }

  // The reason of a failure sits just above SEND; when it is shown, the body and its closing
  // note move up by its lines so the note is not written over it.
  std::vector<std::string> why;
  if (!v.Err.empty()) why = wrap(*meta, clean("Not sent: " + v.Err), W - 2 * M, 2);
  const int lift = 36 * static_cast<int>(why.size());
  const int limit = H - 400 - lift;  // the body's lines stay above this, clear of the note
  size_t start = 0;
  for (int k = 0;; ++k) {
    size_t nl = v.Body.find('\n', start);
    std::string_view para = std::string_view(v.Body).substr(start, nl == std::string::npos ? std::string::npos : nl - start);
    bool quoted = k > 0 && para.starts_with('>');
    std::vector<std::string> lines = wrapAll(*sum, clean(para), W - 2 * M);
    if (lines.empty()) top += 26;
    for (const std::string& line : lines) {
      if (top + 52 > limit) break;
      textIn(img, *sum, quoted || line.starts_with('>') ? Grey : Black, M, W - M, top + 38, line);
      top += 52;
    }
    if (top + 52 > limit) {
      text(img, *meta, Grey, M, H - 340 - lift, "(the rest of the quoted message follows)");
      break;
    }
    if (nl == std::string::npos) break;
    start = nl + 1;
  }

  auto centred = [&](Face& f, base::Color c, int y, std::string_view s) { text(img, f, c, (W - f.Width(s)) / 2, y, s); };
  if (v.Sent) {
    // A note too long for the narrow tablet takes a second line below the first.
    std::vector<std::string> note = wrap(*head, clean(v.SentNote), W - 2 * M, 2);
    for (size_t j = 0; j < note.size(); ++j) centred(*head, Black, H - 160 + 56 * static_cast<int>(j), note[j]);
  } else {
    Rect area{M, H - 250, W - M, H - 110};
    fill(img, area, v.Sending ? Grey : Red);
    centred(*head, White, H - 162, v.Sending ? "SENDING..." : "SEND");
    if (!v.Sending) lay.Send = area;
  }
  if (!why.empty()) {
    for (size_t j = 0; j < why.size(); ++j) text(img, *meta, Red, M, H - 292 + 36 * static_cast<int>(j), why[j]);
  } else if (!v.Sent && !v.Sending) {
    centred(*meta, Grey, H - 64, "Nothing is sent until you tap SEND. It cannot be undone afterwards.");
  }
  return {std::move(img), lay};
}

}  // namespace ui
