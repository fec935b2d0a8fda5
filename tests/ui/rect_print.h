// Readable test output for rectangles.
#pragma once

#include <ostream>

#include "ui/ui.h"

namespace ui {

inline void PrintTo(const Rect& r, std::ostream* os) {
  *os << "(" << r.X0 << ", " << r.Y0 << ", " << r.X1 << ", " << r.Y1 << ")";
}

}  // namespace ui
