#include "qtfb/input.h"

#include <cstdint>
#include <cstdlib>
#include <limits>

namespace qtfb {

namespace {

bool isPen(int32_t type) { return type == kPenDown || type == kPenUp || type == kPenMove; }

// twiceArea is the bend at b on the way from a to c: twice the triangle's area, 0 on a line.
int64_t twiceArea(const InputEvent& a, const InputEvent& b, const InputEvent& c) {
  int64_t cross = (int64_t{b.X} - a.X) * (int64_t{c.Y} - a.Y) - (int64_t{b.Y} - a.Y) * (int64_t{c.X} - a.X);
  return std::llabs(cross);
}

// mergeMove takes out the waiting pen move that bends its stroke least, next being the event that
// will follow the last one waiting. A move can go only from between two points of its own stroke:
// after a pen-down or move and before another move. The move before a pen-up stays, since the
// lift draws nothing: without it the stroke would lose its last leg.
bool mergeMove(std::deque<InputEvent>& waiting, const InputEvent& next) {
  size_t best = 0;
  int64_t bestArea = std::numeric_limits<int64_t>::max();
  for (size_t i = 1; i < waiting.size(); i++) {
    const InputEvent& prev = waiting[i - 1];
    const InputEvent& after = i + 1 < waiting.size() ? waiting[i + 1] : next;
    if (waiting[i].Type != kPenMove || after.Type != kPenMove) continue;
    if (prev.Type != kPenDown && prev.Type != kPenMove) continue;
    int64_t area = twiceArea(prev, waiting[i], after);
    if (area < bestArea) {
      bestArea = area;
      best = i;
    }
  }
  if (best == 0) return false;
  waiting.erase(waiting.begin() + static_cast<std::ptrdiff_t>(best));
  return true;
}

}  // namespace

bool AdmitInput(std::deque<InputEvent>& waiting, const InputEvent& ev) {
  if (mergeMove(waiting, ev)) return true;
  return isPen(ev.Type) && waiting.size() < kInputCeiling;
}

}  // namespace qtfb
