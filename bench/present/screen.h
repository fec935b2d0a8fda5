// The presenter of the real program connected to a display server of its own, for the
// presenting benchmarks.
#pragma once

#include <memory>

#include "cmd/tolvane/present.h"
#include "qtfb/server.h"
#include "ui/ui.h"

namespace benchpresent {

struct Screen {
  std::unique_ptr<qtfb::Server> server;
  std::unique_ptr<qtfb::Client> client;
  std::unique_ptr<tolvane::fbDisplay> display;
};

// Connect sets the geometry of the tablet held at the rotation, starts a display server on a
// socket of its own and connects a presenter to it; false when that fails.
bool Connect(Screen& s, ui::Device d, int rotation);

}  // namespace benchpresent
