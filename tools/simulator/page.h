// The simulator's web page: the panel as last refreshed, and controls for a user's gestures.
#pragma once

namespace sim {
extern const char kPage[];
}
