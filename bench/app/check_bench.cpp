// A mail check of 4 accounts x 50 messages against a local Dovecot (fetch, parse, store pictures
// and PDFs, save mail.json), beside Python's imaplib fetching the same four accounts one after
// another. A third run checks four accounts where one message is 16 MiB and reports the peak
// resident memory of this process (run it alone: the peak is the process's whole life).
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <thread>

#include "app/app.h"
#include "imap/dovecot.h"
#include "imap/imap.h"
#include "testing/servers.h"
#include "ui/ui.h"

namespace {

constexpr int kMessages = 50;

struct server {
  imaptest::Dovecot dv;
  std::vector<imap::Account> plain, withBig;  // users 0-3, and 4-7 with one 16 MiB message
  server() {
    if (!dv.Failure().empty()) {
      std::cerr << dv.Failure() << "\n";
      std::exit(1);
    }
    const size_t sizes[] = {2000, 5000, 10000, 40000, 150000};
    for (int u = 0; u < 8; u++) {
      imap::Account a = dv.Account("user" + std::to_string(u));
      a.Name = "Account " + std::to_string(u);
      std::vector<imaptest::Seed> seeds;
      for (int i = 0; i < kMessages; ++i) {
        size_t size = u == 4 && i == 25 ? (16u << 20) : sizes[i % 5];
        seeds.push_back({imaptest::Message("m" + std::to_string(i), size)});
      }
      if (auto st = imaptest::Put(dv, a, "INBOX", seeds); !st) {
        std::cerr << "seeding failed: " << st.error().text << "\n";
        std::exit(1);
      }
      (u < 4 ? plain : withBig).push_back(a);
    }
  }
};

server& srv() {
  static server* s = new server();
  return *s;
}

// One whole check from an empty cache, as the first check after adding the accounts.
bool checkAll(const std::vector<imap::Account>& accounts, const std::string& dir) {
  server& s = srv();
  app::Config cfg;
  cfg.DataDir = dir;
  cfg.Accounts = accounts;
  cfg.Fetch = [&s](const base::Context& ctx, const imap::Account& a, const std::string& mailbox,
                   int n, const imap::Want& want) {
    return imap::Fetch(ctx, a, s.dv.Roots(), mailbox, n, want);
  };
  auto app = app::New(nullptr, cfg);
  app->Refresh(base::Context::Background());
  app->waitTasks();
  if (!app->status.empty()) std::cerr << app->status << "\n";
  return app->status.empty() && app->st.Boxes.size() == accounts.size();
}

void BM_Check4x50_Penwick(benchmark::State& state) {
  srv();
  ui::SetupRot(ui::PaperPro, 0);
  testkit::TempDir dir;
  for (auto _ : state) {
    if (!checkAll(srv().plain, dir.Path())) state.SkipWithError("check failed");
  }
}

// imaplib in one child process per account, each asked to fetch once; the accounts one after
// another, as a simple script would do them.
void BM_Check4x50_PythonImaplib(benchmark::State& state) {
  server& s = srv();
  const std::string script = std::string(PENWICK_SOURCE_DIR) + "/bench/imap/imaplib_fetch.py";
  for (auto _ : state) {
    double total = 0;
    for (const auto& a : s.plain) {
      std::string cmd = "echo go | python3 " + script + " 127.0.0.1 " + std::to_string(s.dv.Port()) +
                        " " + a.User + " '" + imaptest::kPassword + "' " + s.dv.CAFile() + " " +
                        std::to_string(kMessages);
      FILE* p = popen(cmd.c_str(), "r");
      double wall = 0, cpu = 0;
      int n = 0;
      long bytes = 0;
      if (!p || std::fscanf(p, "%lf %lf %d %ld", &wall, &cpu, &n, &bytes) != 4 || n != kMessages) {
        if (p) pclose(p);
        state.SkipWithError("imaplib fetch failed");
        return;
      }
      pclose(p);
      total += wall;
    }
    state.SetIterationTime(total);
  }
}

void BM_Check4x50_With16MiB_PeakMemory(benchmark::State& state) {
  srv();
  ui::SetupRot(ui::PaperPro, 0);
  testkit::TempDir dir;
  // Seeding the server put the big message through this process too; forget that peak.
  if (FILE* f = std::fopen("/proc/self/clear_refs", "w")) {
    std::fputs("5", f);
    std::fclose(f);
  }
  for (auto _ : state) {
    if (!checkAll(srv().withBig, dir.Path())) state.SkipWithError("check failed");
  }
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  state.counters["peak_MB"] = static_cast<double>(ru.ru_maxrss) / 1024.0;
}

// The network part alone: the four fetches at once, without parsing or storing.
void BM_Fetch4x50_Parallel(benchmark::State& state) {
  server& s = srv();
  for (auto _ : state) {
    std::vector<std::thread> ts;
    for (const auto& a : s.plain)
      ts.emplace_back([&s, a] {
        auto r = imap::Fetch(base::Context::Background(), a, s.dv.Roots(), "", kMessages, nullptr);
        benchmark::DoNotOptimize(r);
      });
    for (auto& t : ts) t.join();
  }
}

BENCHMARK(BM_Check4x50_Penwick)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);
BENCHMARK(BM_Check4x50_PythonImaplib)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(3);
BENCHMARK(BM_Fetch4x50_Parallel)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);
BENCHMARK(BM_Check4x50_With16MiB_PeakMemory)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

}  // namespace
