/*
 * Runs the demo_servers.sh script under the rig's directory and waits for it to publish its ports,
 * password, CA file, spare address and sending servers in demo.txt. The SMTP servers' output goes
 * to out.txt, which received() and waitReceived() poll. The destructor stops the script with
 * SIGTERM and waits for it to exit.
 */
#include "e2e/demo.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <thread>

namespace e2e {

using namespace std::chrono_literals;

DemoServers::DemoServers(Rig& rig) : run_(rig.dir + "/servers") {
  ::mkdir(run_.c_str(), 0755);
  // The SMTP servers print each message they get: received() reads them there.
  const int out = ::open((run_ + "/out.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  pid_ = spawn({"/bin/bash", std::string(PENWICK_SOURCE_DIR) + "/tests/e2e/demo_servers.sh", run_, rig.dir,
                rig.dir + "/demo.txt"},
               {}, -1, out, -1);
  // The child holds its own copy of the descriptor, so the parent's copy can be closed once spawn
  // has returned.
  if (out >= 0) ::close(out);
  // Polls demo.txt up to 600 times, 100ms apart (about a minute). If the script never writes it,
  // port stays 0, which the tests check before using the servers.
  for (int i = 0; i < 600 && port == 0; i++) {
    std::ifstream f(rig.dir + "/demo.txt");
    f >> port >> password >> ca >> spare >> submit >> smtp;
    if (port == 0) std::this_thread::sleep_for(100ms);
  }
}

DemoServers::~DemoServers() {
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    waitExit(pid_, 30s);
  }
}

std::string DemoServers::received() const { return readAll(run_ + "/out.txt"); }

bool DemoServers::waitReceived(const std::string& text, std::chrono::seconds timeout) const {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  // Rereads the whole of out.txt every 100ms until the text appears or the deadline passes.
  while (received().find(text) == std::string::npos) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(100ms);
  }
  return true;
}

}  // namespace e2e
