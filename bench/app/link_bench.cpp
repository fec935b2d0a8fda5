// What the user waits for over a home Wi-Fi and a phone's hotspot: each operation runs against
// real local servers (Dovecot, aiosmtpd, an HTTPS server) through a relay that plays the link
// (testing/relay.h), once per profile. Each reports its median time, its floor and their ratio.
// The floor is what the link allows at best: the round trips the protocols cannot avoid times
// the round trip, plus the bytes that must cross divided by the rate.
//
//   Check4x50_FromEmpty   4 accounts x 50 messages, empty cache; floor: TCP, TLS 1.3, greeting,
//                         login, listing, opening the mailbox, the headers, the first body
//   Check4x50_Imaplib     Python's imaplib fetching the same accounts one after another
//   Check4x50_NothingNew  the same check again; the bound is the login (the four accounts
//                         signing in at once over the same link, measured in the same run) plus
//                         two round trips per mailbox, the mailboxes side by side
//   Check4x50_FiveNew     five new messages in one account; floor as from empty, their bytes
//   Reply_Sent            a typed reply sent as the outbox sends it: over SMTP, its copy filed in
//                         Sent on a sign-in made alongside; floor: TCP, TLS, greeting, EHLO,
//                         AUTH, MAIL, RCPT, DATA, the message (filing the copy after it is not)
//   LinkedPDF_Saved       a linked 5 MB PDF downloaded and put into the library; floor: TCP, TLS,
//                         the request
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>
#include <thread>

#include "app/app.h"
#include "app/live.h"
#include "imap/dovecot.h"
#include "imap/imap.h"
#include "mailout/mailout.h"
#include "testing/https.h"
#include "testing/relay.h"
#include "testing/servers.h"
#include "testing/smtp.h"
#include "ui/ui.h"

namespace {

using testkit::LinkProfile;
constexpr int kMessages = 50;
constexpr int kAccounts = 4;
constexpr size_t kPDFBytes = 5 << 20;

[[noreturn]] void fail(const std::string& why) {
  std::cerr << why << "\n";
  std::exit(1);  // the servers started so far end with this process
}

std::string readAll(const std::string& path) {
  std::ifstream f(path);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

// The servers, started once and stopped when the program ends, however it ends (testkit::Process).
struct servers {
  imaptest::Dovecot dv;
  testkit::SMTPServer smtp{"user0@example.org", imaptest::kPassword};  // the first account's
  testkit::TempDir web;
  net::RootPool webRoots;
  std::unique_ptr<testkit::HTTPSServer> https;
  std::vector<imap::Account> accounts;  // user0..3, straight to Dovecot
  int64_t seeded = 0;                   // bytes of the 4 x 50 messages
  int fresh = 0;                        // messages added since, for unique subjects

  servers() {
    if (!dv.Failure().empty()) fail(dv.Failure());
    if (!smtp.Failure().empty()) fail(smtp.Failure());
    // The program's own root pool, which sends replies and files their copies, trusts both.
    std::ofstream cas(web.File("cas.pem"));
    cas << readAll(dv.CAFile()) << readAll(smtp.CAFile());
    cas.close();
    ::setenv("SSL_CERT_FILE", web.File("cas.pem").c_str(), 1);
    const size_t sizes[] = {2000, 5000, 10000, 40000, 150000};
    for (int u = 0; u < kAccounts; u++) {
      imap::Account a = dv.Account("user" + std::to_string(u));
      a.Name = "Account " + std::to_string(u);
      std::vector<imaptest::Seed> seeds;
      for (int i = 0; i < kMessages; ++i) {
        seeds.push_back({imaptest::Message("u" + std::to_string(u) + "m" + std::to_string(i), sizes[i % 5])});
        seeded += static_cast<int64_t>(seeds.back().raw.size());
      }
      if (auto st = imaptest::Put(dv, a, "INBOX", seeds); !st) fail("seeding failed: " + st.error().text);
      if (auto st = imaptest::Create(dv, a, {"Sent"}); !st) fail("no Sent: " + st.error().text);
      accounts.push_back(a);
    }
    // The linked PDF: a header, then bytes that no compression would shrink.
    std::string pdf = "%PDF-1.4\n";
    std::mt19937 rnd(5);
    while (pdf.size() < kPDFBytes) pdf += static_cast<char>(rnd());
    std::filesystem::create_directories(web.File("www"));
    std::ofstream(web.File("www/linked.pdf"), std::ios::binary) << pdf;
    https = std::make_unique<testkit::HTTPSServer>(web.File("www"));
    if (!https->Failure().empty()) fail(https->Failure());
    webRoots.AddPEM(https->CA().CertPEM());
  }

  // Five new messages of the usual sizes in the first account; their bytes.
  int64_t addFive() {
    const size_t sizes[] = {2000, 5000, 10000, 40000, 150000};
    std::vector<imaptest::Seed> seeds;
    int64_t bytes = 0;
    for (size_t size : sizes) {
      seeds.push_back({imaptest::Message("new" + std::to_string(fresh++), size)});
      bytes += static_cast<int64_t>(seeds.back().raw.size());
    }
    if (auto st = imaptest::Put(dv, accounts[0], "INBOX", seeds); !st) fail("adding failed: " + st.error().text);
    return bytes;
  }
};

servers& srv() {
  static servers s;  // destroyed at exit, which stops the servers
  return s;
}

// One profile's link with a relay in front of each server; the accounts go through it.
struct linked {
  testkit::Link link;
  testkit::Relay imap, smtp, https;
  std::vector<imap::Account> accounts;
  explicit linked(const LinkProfile& p)
      : link(p), imap(link, srv().dv.Port()), smtp(link, srv().smtp.Port()), https(link, srv().https->Port()) {
    for (imap::Account a : srv().accounts) {
      a.Host = "127.0.0.1:" + std::to_string(imap.Port());
      accounts.push_back(a);
    }
  }
  double rtt() const { return std::chrono::duration<double>(link.Profile().rtt).count(); }
  double wire(int64_t bytes) const {
    return static_cast<double>(bytes) * 8 / static_cast<double>(link.Profile().bitsPerSecond);
  }
};

// Reports the median of the iterations' times, the floor and their ratio, and the bytes that
// crossed the link each way per iteration.
class report {
 public:
  report(benchmark::State& state, linked& l) : state_(state), l_(l) { l.link.ResetBytes(); }
  void add(double seconds) {
    state_.SetIterationTime(seconds);
    times_.push_back(seconds);
  }
  void done(double floor) {
    if (times_.empty()) return;
    std::sort(times_.begin(), times_.end());
    const double median = times_[times_.size() / 2];
    const double n = static_cast<double>(times_.size());
    state_.counters["median_ms"] = median * 1000;
    state_.counters["floor_ms"] = floor * 1000;
    state_.counters["ratio"] = median / floor;
    state_.counters["down_KB"] = static_cast<double>(l_.link.Bytes(testkit::Dir::Down)) / 1024 / n;
    state_.counters["up_KB"] = static_cast<double>(l_.link.Bytes(testkit::Dir::Up)) / 1024 / n;
  }

 private:
  benchmark::State& state_;
  linked& l_;
  std::vector<double> times_;
};

double since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// An application whose checks fetch through the link, keeping its cache between checks.
struct checker {
  testkit::TempDir dir;
  std::unique_ptr<app::App> app;
  explicit checker(const linked& l) {
    ui::SetupRot(ui::PaperPro, 0);
    app::Config cfg;
    cfg.DataDir = dir.Path();
    cfg.Accounts = l.accounts;
    cfg.Fetch = [](const base::Context& ctx, const imap::Account& a, const std::string& mailbox, int n,
                   const imap::Want& want, const imap::Arrived& arrived) {
      return imap::Fetch(ctx, a, srv().dv.Roots(), mailbox, n, want, arrived);
    };
    app = app::New(nullptr, cfg);
  }
  // One whole check, from Refresh until its tasks are done; its seconds.
  double check() {
    const auto t0 = std::chrono::steady_clock::now();
    app->Refresh(base::Context::Background());
    app->waitTasks();
    const double took = since(t0);
    if (!app->status.empty()) fail("check failed: " + app->status);
    return took;
  }
};

// Round trips of signing in: TCP, TLS 1.3, the greeting, LOGIN.
constexpr int kLogin = 4;
// From empty: the login, listing, opening the mailbox, the headers, the first body.
constexpr int kCheckTrips = kLogin + 4;

void Check4x50_FromEmpty(benchmark::State& state, const LinkProfile& p) {
  linked l(p);
  report r(state, l);
  for (auto _ : state) {
    checker c(l);
    r.add(c.check());
  }
  r.done(kCheckTrips * l.rtt() + l.wire(srv().seeded));
}

// imaplib fetching the four accounts, one child process each, one after another as a simple
// script would: the seconds the scripts measured, their start left out.
void Check4x50_Imaplib(benchmark::State& state, const LinkProfile& p) {
  linked l(p);
  report r(state, l);
  const std::string script = std::string(PENWICK_SOURCE_DIR) + "/bench/imap/imaplib_fetch.py";
  for (auto _ : state) {
    double total = 0;
    for (const auto& a : srv().accounts) {
      const std::string cmd = "echo go | python3 " + script + " 127.0.0.1 " + std::to_string(l.imap.Port()) +
                              " " + a.User + " '" + imaptest::kPassword + "' " + srv().dv.CAFile() + " " +
                              std::to_string(kMessages);
      FILE* f = popen(cmd.c_str(), "r");
      double wall = 0, cpu = 0;
      int n = 0;
      long bytes = 0;
      const bool ok = f && std::fscanf(f, "%lf %lf %d %ld", &wall, &cpu, &n, &bytes) == 4 && n == kMessages;
      if (f) pclose(f);
      if (!ok) return state.SkipWithError("imaplib fetch failed");
      total += wall;
    }
    r.add(total);
  }
  r.done(kCheckTrips * l.rtt() + l.wire(srv().seeded));
}

// The four accounts signing in at once over the link, and out again: the login the check with
// nothing new is measured against, in the same run, since the servers' own work of signing in
// (a new process per session here) is part of it.
double signIns(const linked& l) {
  const auto t0 = std::chrono::steady_clock::now();
  std::vector<std::thread> ts;
  for (const auto& a : l.accounts)
    ts.emplace_back([a] {
      if (auto st = imap::Check(base::Context::Background(), a, srv().dv.Roots()); !st)
        fail("sign-in failed: " + st.error().text);
    });
  for (auto& t : ts) t.join();
  return since(t0);
}

void Check4x50_NothingNew(benchmark::State& state, const LinkProfile& p) {
  linked l(p);
  checker c(l);
  c.check();
  report r(state, l);
  std::vector<double> logins;
  for (auto _ : state) {
    r.add(c.check());
    logins.push_back(signIns(l));
  }
  std::sort(logins.begin(), logins.end());
  state.counters["login_ms"] = logins[logins.size() / 2] * 1000;
  r.done(logins[logins.size() / 2] + 2 * l.rtt());
}

void Check4x50_FiveNew(benchmark::State& state, const LinkProfile& p) {
  linked l(p);
  checker c(l);
  c.check();
  report r(state, l);
  int64_t bytes = 0;
  for (auto _ : state) {
    bytes = srv().addFive();  // straight to the server, not through the link
    r.add(c.check());
  }
  r.done(kCheckTrips * l.rtt() + l.wire(bytes));
}

void Reply_Sent(benchmark::State& state, const LinkProfile& p) {
  linked l(p);
  report r(state, l);
  mailout::Message m;
  m.From = l.accounts[0].User;
  m.To = "ann@example.org";
  m.Subject = "Re: The island newsletter";
  m.InReplyTo = "<u0m1@example.org>";
  for (int i = 0; m.Body.size() < 2000; ++i)
    m.Body += "Thank you for the newsletter; the lantern walk sounds lovely, see you there. ";
  const app::Deliverer deliver = app::LiveDeliver("127.0.0.1:" + std::to_string(l.smtp.Port()));
  int64_t bytes = 0;
  for (auto _ : state) {
    const std::string built = mailout::Build(m, absl::Now(), absl::UTCTimeZone());
    const mailout::Outgoing out{m.From, m.To, built, {}};
    const auto t0 = std::chrono::steady_clock::now();
    auto sent = deliver(base::Context::Background(), l.accounts[0], out, nullptr);
    if (!sent) fail("send failed: " + sent.error().text);
    if (!sent->Copied) fail("the copy was not filed in Sent");
    r.add(since(t0));
    bytes = static_cast<int64_t>(built.size());
  }
  r.done(9 * l.rtt() + l.wire(bytes));
}

void LinkedPDF_Saved(benchmark::State& state, const LinkProfile& p) {
  linked l(p);
  checker c(l);
  c.app->cfg.HTTP = app::NewHTTP(&srv().webRoots);
  c.app->cfg.Library = c.dir.File("library");
  std::filesystem::create_directories(c.app->cfg.Library);
  const std::string url = "https://127.0.0.1:" + std::to_string(l.https.Port()) + "/files/linked.pdf";
  report r(state, l);
  for (auto _ : state) {
    // What the save screen's download task does: the file fetched, then put into the library.
    const auto t0 = std::chrono::steady_clock::now();
    auto got = c.app->fetchPDF(base::Context::Background(), url);
    if (!got) fail("download failed: " + got.error().text);
    absl::MutexLock lock(&c.app->mu);
    if (auto saved = c.app->toLibrary("Linked", got->Data); !saved) fail("saving failed: " + saved.error().text);
    r.add(since(t0));
  }
  r.done(3 * l.rtt() + l.wire(static_cast<int64_t>(kPDFBytes)));
}

// Each benchmark once per profile, with few iterations: the hotspot's take many seconds.
int registerAll() {
  using fn = void (*)(benchmark::State&, const LinkProfile&);
  const std::pair<const char*, fn> all[] = {
      {"Check4x50_FromEmpty", Check4x50_FromEmpty}, {"Check4x50_Imaplib", Check4x50_Imaplib},
      {"Check4x50_NothingNew", Check4x50_NothingNew}, {"Check4x50_FiveNew", Check4x50_FiveNew},
      {"Reply_Sent", Reply_Sent},                     {"LinkedPDF_Saved", LinkedPDF_Saved}};
  for (const LinkProfile& p : {testkit::kWifi, testkit::kHotspot}) {
    for (const auto& [name, f] : all) {
      const bool slow = p.bitsPerSecond < 10'000'000 && std::string_view(name).starts_with("Check4x50_");
      benchmark::RegisterBenchmark((std::string(name) + "/" + std::string(p.name)).c_str(), f, p)
          ->Unit(benchmark::kMillisecond)
          ->UseManualTime()
          ->Iterations(slow ? 3 : 5);
    }
  }
  return 0;
}
const int registered = registerAll();

}  // namespace
