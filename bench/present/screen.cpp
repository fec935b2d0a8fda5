/*
 * Connects a presenter to its own display server: sets the tablet geometry, starts the server on a
 * fresh socket, connects a client, then wraps and resets the presenter.
 */
#include "screen.h"

#include <unistd.h>

#include <chrono>
#include <random>
#include <string>

namespace benchpresent {

bool Connect(Screen& s, ui::Device d, int rotation) {
  using namespace std::chrono_literals;
  ui::SetupRot(d, rotation);
  static std::mt19937 rng(std::random_device{}());
  qtfb::ServerOptions opt;
  // The process id plus a random number keeps each call's socket apart from other runs.
  opt.path = "/tmp/penwick_bench_" + std::to_string(getpid()) + "_" + std::to_string(rng());
  auto server = qtfb::Server::Start(opt);
  if (!server) return false;
  s.server = std::move(*server);
  auto c = qtfb::Client::Connect(5000 + rng() % 1000000, d == ui::PaperProMove ? 6 : 3, opt.path);
  if (!c) return false;
  s.client = std::move(*c);
  // Waits for the server to see the client before the presenter is built on it.
  s.server->WaitConnected(5s);
  s.display = std::make_unique<tolvane::fbDisplay>(s.client.get());
  s.display->reset();
  return true;
}

}  // namespace benchpresent
