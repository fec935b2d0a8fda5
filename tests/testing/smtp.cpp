/*
 * Starts the SMTP script as a child process in a fresh temporary folder, and reads back what that
 * script leaves there. The constructor creates the mail folder, issues a server certificate from a
 * new test CA, takes a claimed free port and launches the script, then waits for the port to
 * accept connections. Messages pairs each .eml file with its .json metadata, and the log getters
 * read plain files. SetOffline works only through a flag file the script can see.
 */
#include "testing/smtp.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

namespace testkit {

namespace {

std::string readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace

namespace {

// Gives the mode word passed to the script; any value outside the enum falls through to "tls".
const char* modeName(SMTPMode m) {
  switch (m) {
    case SMTPMode::TLS: return "tls";
    case SMTPMode::StartTLS: return "starttls";
    case SMTPMode::Plain: return "plain";
    case SMTPMode::Inject: return "inject";
  }
  return "tls";
}

}  // namespace

SMTPServer::SMTPServer(std::string user, std::string password, SMTPMode mode, std::string token)
    : user_(std::move(user)), password_(std::move(password)) {
  dir_ = std::make_unique<TempDir>();
  folder_ = dir_->File("mail");
  mkdir(folder_.c_str(), 0700);
  TestCA ca;
  auto files = ca.WriteFiles(dir_->Path(), "smtp", ca.Issue());
  roots_.AddPEM(ca.CertPEM());
  caFile_ = files.ca;
  port_ = FreePort();
  // Debian's interpreter: aiosmtpd is its package, whatever python3 comes first on PATH.
  proc_ = std::make_unique<Process>(
      std::vector<std::string>{"/usr/bin/python3",
                               PENWICK_SOURCE_DIR "/tests/testing/smtp_server.py", files.cert,
                               files.key, std::to_string(port_), user_, password_, folder_,
                               modeName(mode), token},
      dir_->File("server.log"));
  // A server that never comes up is recorded rather than thrown, and Failure() carries the
  // script's own log.
  if (!WaitForTCP(port_)) failure_ = "the SMTP server did not start: " + Log();
}

// Members are destroyed in reverse order, so proc_ kills the script before dir_ deletes the folder
// it writes to.
SMTPServer::~SMTPServer() = default;

std::vector<Received> SMTPServer::Messages() const {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(folder_)) {
    if (e.path().extension() == ".eml") names.push_back(e.path().stem().string());
  }
  // Stems compare as strings, so arrival order holds only for equal-width names: "0002" sorts
  // before "0010", but "10" before "9".
  std::sort(names.begin(), names.end());
  std::vector<Received> out;
  for (const std::string& n : names) {
    Received r;
    r.data = readAll(folder_ + "/" + n + ".eml");
    // A missing or garbled .json parses to a discarded value, not an exception, leaving from, to
    // and options empty.
    auto meta = nlohmann::json::parse(readAll(folder_ + "/" + n + ".json"), nullptr, false);
    if (meta.is_object()) {
      r.from = meta.value("from", "");
      r.to = meta.value("to", std::vector<std::string>{});
      r.options = meta.value("options", std::vector<std::string>{});
    }
    out.push_back(std::move(r));
  }
  return out;
}

bool SMTPServer::WaitForMessages(size_t n, std::chrono::milliseconds timeout) const {
  auto end = std::chrono::steady_clock::now() + timeout;
  // The count is checked before the deadline, so even a zero timeout makes one check.
  for (;;) {
    if (Messages().size() >= n) return true;
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

std::string SMTPServer::Log() const { return readAll(dir_->File("server.log")); }
std::string SMTPServer::ClearText() const { return readAll(dir_->File("cleartext.log")); }
std::string SMTPServer::SessionLog() const { return readAll(dir_->File("session.log")); }

void SMTPServer::SetOffline(bool offline) const {
  const std::string flag = dir_->File("offline");
  if (offline) {
    // Only the file's existence matters; it is left empty.
    std::ofstream(flag).flush();
  } else {
    std::remove(flag.c_str());
  }
}

}  // namespace testkit
