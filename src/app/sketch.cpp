// Handwriting: pen events of the handwriting screen become strokes drawn straight into the
// screen image, of which only the changed rectangle is shown, at a limited rate so the ink keeps
// up with the pen; the strokes become a cropped picture for sending.
#include <algorithm>
#include <cstdlib>

#include "app/app.h"
#include "app/pngout.h"
#include "app/reply.h"
#include "ui/reply.h"

namespace app {

namespace {

// The nib reaches 3 pixels from a point; a changed rectangle keeps more than that to spare.
constexpr int kMarkPad = 8;
// Pen moves closer than this (|dx| + |dy|) to the last point are dropped.
constexpr int kMinMove = 2;
// While the pen moves, the screen is updated at most this often.
constexpr auto kPenRate = std::chrono::milliseconds(12);
// The picture keeps this much around the outermost points: half the nib and some room.
constexpr int kInkPoint = 6;
constexpr int kInkMargin = 36;

ui::Rect intersect(const ui::Rect& a, const ui::Rect& b) {
  return {std::max(a.X0, b.X0), std::max(a.Y0, b.Y0), std::min(a.X1, b.X1), std::min(a.Y1, b.Y1)};
}

}  // namespace

void mark(ui::Rect& dirty, int x0, int y0, int x1, int y1) {
  ui::Rect r{std::min(x0, x1) - kMarkPad, std::min(y0, y1) - kMarkPad, std::max(x0, x1) + kMarkPad,
             std::max(y0, y1) + kMarkPad};
  if (dirty.Empty()) {
    dirty = r;
    return;
  }
  dirty = {std::min(dirty.X0, r.X0), std::min(dirty.Y0, r.Y0), std::max(dirty.X1, r.X1),
           std::max(dirty.Y1, r.Y1)};
}

void drawStroke(base::Image& img, const std::vector<point>& s, int dx, int dy, const ui::Rect& clip) {
  for (size_t i = 0; i < s.size(); i++) {
    const point& p = i ? s[i - 1] : s[i];
    ui::Stroke(img, p.x - dx, p.y - dy, s[i].x - dx, s[i].y - dy, clip);
  }
}

std::optional<base::Image> inkImage(const std::vector<std::vector<point>>& strokes, const ui::Rect& area) {
  ui::Rect box;
  bool any = false;
  for (const auto& s : strokes) {
    for (const point& p : s) {
      ui::Rect r{p.x - kInkPoint, p.y - kInkPoint, p.x + kInkPoint, p.y + kInkPoint};
      box = any ? ui::Rect{std::min(box.X0, r.X0), std::min(box.Y0, r.Y0), std::max(box.X1, r.X1),
                           std::max(box.Y1, r.Y1)}
                : r;
      any = true;
    }
  }
  if (!any) return std::nullopt;
  box = intersect({box.X0 - kInkMargin, box.Y0 - kInkMargin, box.X1 + kInkMargin, box.Y1 + kInkMargin}, area);
  // Every point may lie outside the writing area: then nothing of the ink is left to send.
  if (box.Empty()) return std::nullopt;
  base::Image img = base::Image::Filled(box.X1 - box.X0, box.Y1 - box.Y0, ui::White);
  ui::Rect clip{0, 0, img.width, img.height};
  for (const auto& s : strokes) drawStroke(img, s, box.X0, box.Y0, clip);
  return img;
}

void App::ink(const base::Context& ctx, ui::PenPhase phase, int x, int y) {
  if (!rp.frame) return;
  const ui::Rect& area = ui::Geom().Writing;
  switch (phase) {
    case ui::PenPhase::Down:
      rp.stroke = area.In(x, y);
      rp.penTap = !rp.stroke;
      if (rp.stroke) {
        rp.strokes.push_back({point{x, y}});
        ui::Stroke(*rp.frame, x, y, x, y, area);
        mark(rp.dirty, x, y, x, y);
      }
      break;
    case ui::PenPhase::Move: {
      if (!rp.stroke || rp.strokes.empty()) return;
      point last = rp.strokes.back().back();
      if (std::abs(x - last.x) + std::abs(y - last.y) < kMinMove) return;
      rp.strokes.back().push_back({x, y});
      ui::Stroke(*rp.frame, last.x, last.y, x, y, area);
      mark(rp.dirty, last.x, last.y, x, y);
      if (std::chrono::steady_clock::now() - rp.shown < kPenRate) return;
      break;
    }
    case ui::PenPhase::Up:
      if (rp.penTap) {
        // The pen went down on a button: its lift works like a finger's tap.
        rp.penTap = false;
        tapReply(ctx, x, y);
        return;
      }
      rp.stroke = false;
      break;
  }
  presentInk();
}

void App::presentInk() {
  rp.shown = std::chrono::steady_clock::now();
  ui::Rect r = rp.dirty;
  rp.dirty = {};
  if (!d || !rp.frame) return;
  if (!r.Empty())
    presentRect(*rp.frame, r);
  else
    present(*rp.frame);
}

void App::redrawSketch(const std::string& to, const std::string& subject) {
  auto [img, lay] = r.Sketch(to, subject, rp.kind == Draft::Reply ? ui::kHandwriteReply : ui::kHandwriteMessage);
  const ui::Rect& area = ui::Geom().Writing;
  for (const auto& s : rp.strokes) drawStroke(img, s, 0, 0, area);
  rp.frame = std::move(img);
  rp.skLay = lay;
  rp.dirty = {};
  present(*rp.frame);
}

std::optional<std::pair<base::Image, std::string>> App::inkPNG() {
  auto img = inkImage(rp.strokes, ui::Geom().Writing);
  if (!img) return std::nullopt;
  auto png = greyPNG(*img);
  if (!png) return std::nullopt;
  return std::pair{std::move(*img), std::move(*png)};
}

}  // namespace app
