// tolvane: the program AppLoad starts. It reads the command line, settles the data directory and
// the time zone, opens the timing log, connects to the display server, shows the first screen and
// runs the input loop until the display server, AppLoad (SIGTERM) or the EXIT button ends it.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "absl/time/time.h"
#include "app/app.h"
#include "app/live.h"
#include "app/reply.h"
#include "base/text.h"
#include "certs/certs.h"
#include "cmd/tolvane/log.h"
#include "cmd/tolvane/loop.h"
#include "cmd/tolvane/options.h"
#include "cmd/tolvane/present.h"
#include "cmd/tolvane/timing.h"
#include "dnsfix/dnsfix.h"
#include "imap/imap.h"
#include "qtfb/qtfb.h"

namespace tolvane {
namespace {

using namespace std::chrono_literals;

// The presenter as the application sees it: the display and its two optional capabilities.
class appDisplay : public app::Display, public app::rectDisplay, public app::fastDisplay {
 public:
  explicit appDisplay(fbDisplay& d) : d(d) {}
  void DeepRefresh() override { d.DeepRefresh(); }
  void Present(const base::Image& img) override { d.Present(img); }
  void PresentRect(const base::Image& img, const ui::Rect& r) override { d.PresentRect(img, r); }
  void Fast(bool on) override { d.Fast(on); }

 private:
  fbDisplay& d;
};

// The application's handlers as the input loop calls them.
class appHandlers : public handlers {
 public:
  explicit appHandlers(app::App& a) : a(a) {}
  void Tap(const base::Context& ctx, int x, int y) override { a.Tap(ctx, x, y); }
  void Swipe(int dx) override { a.Swipe(dx); }
  void MultiTap() override { a.MultiTap(); }
  void Rotate(const std::function<void()>& f) override { a.Rotate(f); }
  bool KeyAt(int x, int y) override { return a.KeyAt(x, y); }
  void Hold(int x, int y) override { a.Hold(x, y); }
  bool Drawing() override { return a.Drawing(); }
  void Pen(const base::Context& ctx, ui::PenPhase phase, int x, int y) override {
    a.Pen(ctx, phase, x, y);
  }

 private:
  app::App& a;
};

// SIGTERM wakes the input loop through a pipe: the handler only writes one byte.
int termPipe[2] = {-1, -1};

void onTerm(int) {
  char c = 1;
  (void)!write(termPipe[1], &c, 1);
}

int installTerm() {
  if (pipe2(termPipe, O_CLOEXEC | O_NONBLOCK) != 0) return -1;
  struct sigaction sa {};
  sa.sa_handler = onTerm;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGTERM, &sa, nullptr);
  return termPipe[0];
}

// finish ends the process without running destructors: background tasks may still be running
// and are cut off with the process, as they would be on the tablet.
[[noreturn]] void finish(int status) {
  std::fflush(nullptr);
  std::_Exit(status);
}

// The frame buffer's format for the panel; a panel of no known size gets the Paper Pro's.
int formatCode(const ui::Geometry& g) {
  auto f = qtfb::FormatForPanel(g.NW, g.NH);
  return f ? f->code : qtfb::kFormats[0].code;
}

std::optional<absl::TimeZone> zone(const std::string& tz) {
  if (tz.empty()) return std::nullopt;
  absl::TimeZone z;
  if (!absl::LoadTimeZone(tz, &z)) {
    logf("bad -tz %s: %s", base::Quote(tz).c_str(), ("unknown time zone " + tz).c_str());
    return std::nullopt;
  }
  return z;
}

std::string header(ui::Device device, const std::string& model, const std::string& option) {
  const auto& g = ui::Geom();
  char buf[512];
  std::snprintf(buf, sizeof buf,
                "tolvane timing log, fastmode=%d navmode=%d\n"
                "device: %s (model %s, -device %s), panel %dx%d\n",
                fastMode, navMode, ui::String(device).c_str(), base::Quote(model).c_str(),
                option.c_str(), g.NW, g.NH);
  return buf;
}

int mainProgram(int argc, char** argv) {
  ui::SetupRot(ui::PaperPro, 0);
  options o;
  std::string err;
  switch (parseOptions(std::vector<std::string>(argv + 1, argv + argc), &o, &err)) {
    case parsed::help:
      std::fputs(usage().c_str(), stderr);
      return 0;
    case parsed::bad:
      std::fprintf(stderr, "%s\n%s", err.c_str(), usage().c_str());
      return 2;
    case parsed::ok:
      break;
  }
  auto [device, model] = detect(o.device);
  ui::SetupRot(device, 0);
  std::string dir = dataDir(o.data);
  std::optional<absl::TimeZone> loc = zone(o.tz);
  timingLog().open(dir + "/timing.log", header(device, model, o.device));
  dnsfix::Install();
  certs::Install();

  int termFD = installTerm();
  auto client = qtfb::Client::Connect(qtfb::KeyFromEnv(), formatCode(ui::Geom()));
  if (!client) {
    logf("qtfb: %s", client.error().text.c_str());
    return 1;
  }
  qtfb::Client& fb = **client;
  const auto& g = ui::Geom();
  size_t need = static_cast<size_t>(g.NW) * g.NH * 2;
  if (fb.Shm.size() < need) {
    logf("qtfb: shm is %zu bytes, need %zu for the %s panel — try -device pro or -device move",
         fb.Shm.size(), need, ui::String(device).c_str());
    fb.Close();
    return 1;
  }
  fbDisplay display(&fb);
  display.reset();
  if (auto r = fb.Rotation.Pop(300ms)) {
    ui::SetupRot(device, *r);
    display.reset();
    timingLog().line("held: rotation %d", *r);
  }
  (void)fb.SetRefreshMode(qtfb::Refresh{navMode});

  base::Context ctx = base::Context::Background().WithCancel();
  auto quit = std::make_shared<qtfb::Signal>();

  std::vector<imap::Account> accounts = imap::LoadAccounts(dir + "/accounts.txt");
  app::Checker check = app::LiveCheck(dir);
  app::Deleter del = app::LiveDelete(dir);
  std::shared_ptr<app::SignIn> signIn = app::LiveSignIn(dir, msClientID(o.msclient, dir, accounts));
  app::Fetcher fetch = app::Live(dir);

  app::Config cfg;
  cfg.DataDir = dir;
  cfg.Accounts = accounts;
  cfg.Loc = loc;
  cfg.Keep = o.keep;
  cfg.OnExit = [quit] { quit->Close(); };  // Close acts once; later calls do nothing
  cfg.WebImages = o.webimages;
  cfg.Library = o.library;
  cfg.AccountsPath = dir + "/accounts.txt";
  cfg.Fetch = std::move(fetch);
  cfg.Check = std::move(check);
  cfg.CheckSend = app::LiveSendCheck(app::StoreSendTokens(dir));
  cfg.SignIn = std::move(signIn);
  cfg.Delete = std::move(del);
  cfg.Replies = app::LoadReplies(dir + "/replies.txt");
  // Desktop only: the demo routes every reply to its local SMTP server. Unset on the tablet.
  if (const char* via = std::getenv("PENWICK_SMTP_SERVER")) cfg.SendVia = via;
  cfg.Deliver = app::LiveDeliver(cfg.SendVia, app::StoreSendTokens(dir));
  cfg.InSent = app::LiveInSent(dir);
  // Desktop only: the demo's picture server is on loopback, which web pictures may not reach
  // otherwise. Unset on the tablet.
  if (const char* local = std::getenv("PENWICK_LOCAL_PICTURES"); local && *local) {
    cfg.Pictures = app::NewHTTP();
  }

  appDisplay shown(display);
  std::unique_ptr<app::App> application = app::New(&shown, std::move(cfg));
  application->Start(ctx);
  appHandlers h(*application);

  ending why = run(ctx, h, fb, display, device, *quit, termFD);
  logf(why == ending::exitButton ? "exit button" : "terminated by AppLoad");
  ctx.Cancel();
  // The last marks (a message just opened) are on their way to mail.json: they must get there.
  application->Flush();
  closeDisplay(application->mu, fb);
  (void)application.release();  // never freed: tasks may still hold it
  return 0;
}

}  // namespace
}  // namespace tolvane

int main(int argc, char** argv) { tolvane::finish(tolvane::mainProgram(argc, argv)); }
