// The application record: defaults, start, redrawing the current screen, and the small helpers
// every flow uses with the lock held.
#include "app/app.h"

#include <algorithm>

#include "absl/time/clock.h"
#include "app/screen.h"
#include "net/http.h"

namespace app {

HTTPGet NewHTTP(const net::RootPool* roots, net::Refuse refuse) {
  // Both clients share the transport settings (root pool, redirect policy, refused addresses);
  // only the time limit differs.
  auto bounded = std::make_shared<net::Client>(
      net::ClientOptions{.timeout = kDefaultHTTPTime, .roots = roots, .refuse = refuse});
  auto own = std::make_shared<net::Client>(
      net::ClientOptions{.timeout = base::Duration::zero(), .roots = roots, .refuse = refuse});
  return [bounded, own](const base::Context& ctx, const std::string& url,
                        const std::vector<httpHeader>& headers, size_t limit) -> base::Result<httpReply> {
    const net::Client& c = ctx.Deadline() ? *own : *bounded;
    net::Response r = PW_TRY(c.Get(ctx, url, headers, limit));
    std::string name = r.FileName();
    return httpReply{r.status, std::move(r.body), std::move(name)};
  };
}

std::unique_ptr<App> New(Display* d, Config cfg) {
  if (cfg.Keep == 0) cfg.Keep = kDefaultKeep;
  if (cfg.Stale == absl::ZeroDuration()) cfg.Stale = kDefaultStale;
  if (cfg.CheckMinute <= absl::ZeroDuration()) cfg.CheckMinute = absl::Minutes(1);
  if (!cfg.Loc) cfg.Loc = absl::LocalTimeZone();
  if (cfg.Library.empty()) cfg.Library = kDefaultLibrary;
  if (!cfg.HTTP) cfg.HTTP = NewHTTP();
  if (!cfg.Pictures) cfg.Pictures = NewHTTP(nullptr, net::LocalAddress);
  if (!cfg.Clock) cfg.Clock = [] { return absl::Now(); };
  if (cfg.Retry.empty()) cfg.Retry = {absl::Minutes(1), absl::Minutes(2), absl::Minutes(5), absl::Minutes(10)};
  return std::make_unique<App>(d, std::move(cfg));
}

App::App(Display* display, Config config)
    : cfg(std::move(config)), r(ui::NewRenderer()), d(display) {
  pages.assign(std::max<size_t>(1, cfg.Accounts.size()), 0);
  // Documents fetch their pictures from the store's decoded-picture cache.
  r.Load = [this](const std::string& path) { return picture(path); };
  registerScreens();
  // The settings are in force from the first frame; a damaged file is said once Start draws.
  Settings defaults;
  defaults.WebImages = cfg.WebImages;
  loadedSettings ls = LoadSettings(settingsPath(), defaults);
  prefs = ls.settings;
  r.TextSize = prefs.TextSize;
  webImages = prefs.WebImages;
  if (ls.damaged) settingsNote = kSettingsDamaged;
}

void App::Start(const base::Context& ctx) {
  mu.Lock();
  st = loadSaved(cfg.DataDir + "/mail.json");
  // Every run begins on each account's inbox, whatever mailbox was current before.
  st.Current.clear();
  if (!settingsNote.empty()) addStatus(settingsNote);
  if (auto kept = mailout::Outbox(outboxDir()).List()) outbox = std::move(*kept);
  bool check = stale() && !cfg.Accounts.empty() && cfg.Fetch;
  // Replies left waiting by an earlier run go out now, or with the check.
  if (!check && !waitingNote(outbox).empty()) flushOutbox(ctx);
  draw();
  // Without a check at start the line said it; a check keeps it until the check has spoken.
  if (!check) settingsNote.clear();
  mu.Unlock();
  if (check) Refresh(ctx);
  startPeriodic(ctx);
}

bool App::inboxShown() const { return mode_ == Mode::Inbox; }

bool App::stale() const {
  if (st.Updated <= base::kZeroTime || now() - st.Updated > cfg.Stale) return true;
  for (const auto& a : cfg.Accounts) {
    auto it = st.Boxes.find(boxKey(a.User, ""));
    if (it == st.Boxes.end()) return true;
  }
  return false;
}

void App::show(base::Image&& img) {
  present(img);
  ui::Recycle(std::move(img));
  // A typing screen's picture is off the panel now; its memory is not kept meanwhile.
  r.kept.reset();
}

void App::present(const base::Image& img) {
  presented++;
  if (d) d->Present(img);
}

void App::presentRect(const base::Image& img, const ui::Rect& rect) {
  presented++;
  if (auto* rd = dynamic_cast<rectDisplay*>(d)) {
    rd->PresentRect(img, rect);
  } else if (d) {
    d->Present(img);
  }
}

void App::back() {
  setMode(Mode::Inbox);
  doc.reset();
  opened.reset();
  draw();
  turned();
}

void App::turned() {
  turns++;
  if (turns % std::max(prefs.DeepEvery, 1) == 0 && d) d->DeepRefresh();
}

void App::fast(bool on) {
  if (auto* f = dynamic_cast<fastDisplay*>(d)) f->Fast(on);
}

absl::Time App::now() const {
  const Config& fixed = ABSL_TS_UNCHECKED_READ(cfg);  // Clock is set before any thread starts
  return fixed.Clock ? fixed.Clock() : absl::Now();
}

const imap::Account* App::account() const {
  if (tab < 0 || static_cast<size_t>(tab) >= cfg.Accounts.size()) return nullptr;
  return &cfg.Accounts[tab];
}

std::string App::currentName() const {
  const imap::Account* a = account();
  if (!a) return "";
  auto it = st.Current.find(a->User);
  return it == st.Current.end() ? "" : it->second;
}

box* App::currentBox() {
  const imap::Account* a = account();
  if (!a) return nullptr;
  auto it = st.Boxes.find(boxKey(a->User, currentName()));
  return it == st.Boxes.end() ? nullptr : &it->second;
}

Msg* App::msg() { return opened ? find(*opened) : nullptr; }

void App::addStatus(const std::string& part) {
  if (status.find(part) != std::string::npos) return;
  if (!status.empty()) status += kStatusJoin;
  status += part;
}

App::~App() { Flush(); }

void App::Flush() { mailWriter->Wait(); }

bool App::spawn(std::function<void()> fn) { return taskCount::Go(wg, std::move(fn)); }

void App::waitTasks() {
  // A waiting reply's timer would never let the count fall to zero: it is stopped, and no task
  // that ends meanwhile starts another.
  {
    absl::MutexLock lock(&mu);
    retry.held = true;
    stopRetry();
  }
  wg->Wait();
  absl::MutexLock lock(&mu);
  retry.held = false;
}

}  // namespace app
