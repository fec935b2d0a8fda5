// A mail check of 4 accounts x 50 messages against a local Dovecot (fetch, parse, store pictures
// and PDFs, save mail.json), beside Python's imaplib fetching the same four accounts one after
// another. A third run checks four accounts where one message is 16 MiB and reports the peak
// resident memory of this process (run it alone: the peak is the process's whole life). Each
// run also reports the processor time of the client (cpu_ms) and of the server (server_cpu_ms)
// per iteration: on two shared cores the server's share bounds what any client can reach. The
// paired run alternates a check with a run of the scripts and gives the median of their ratios.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <sstream>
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
  static server s;  // destroyed at exit, which stops Dovecot
  return s;
}

// One whole check from an empty cache, as the first check after adding the accounts: from
// Refresh until its tasks are done. Making the application and dropping it afterwards (with all
// it cached) are not part of a check, and are left out of the time.
bool checkAll(benchmark::State& state, const std::vector<imap::Account>& accounts,
              const std::string& dir, double* seconds = nullptr) {
  state.PauseTiming();
  server& s = srv();
  app::Config cfg;
  cfg.DataDir = dir;
  cfg.Accounts = accounts;
  cfg.Fetch = [&s](const base::Context& ctx, const imap::Account& a, const std::string& mailbox,
                   int n, const imap::Want& want, const imap::Arrived& arrived) {
    return imap::Fetch(ctx, a, s.dv.Roots(), mailbox, n, want, arrived);
  };
  auto app = app::New(nullptr, cfg);
  state.ResumeTiming();
  const auto start = std::chrono::steady_clock::now();
  app->Refresh(base::Context::Background());
  app->waitTasks();
  if (seconds)
    *seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  state.PauseTiming();
  if (!app->status.empty()) std::cerr << app->status << "\n";
  const bool ok = app->status.empty() && app->st.Boxes.size() == accounts.size();
  app.reset();
  state.ResumeTiming();
  return ok;
}

// The processor time of this whole process (every thread), in seconds.
double processCPU() {
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  return static_cast<double>(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
         static_cast<double>(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
}

// The processor time of every process started below this one (the server's), in seconds: their
// own and that of their children already gone (the server's per-connection processes).
double serverCPU() {
  std::map<int, std::pair<int, double>> procs;  // pid -> parent, time
  const double tick = static_cast<double>(sysconf(_SC_CLK_TCK));
  for (const auto& e : std::filesystem::directory_iterator("/proc")) {
    const std::string name = e.path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream in(e.path() / "stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t close = stat.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream rest(stat.substr(close + 2));
    std::string field;
    std::vector<std::string> f;
    while (rest >> field) f.push_back(field);
    if (f.size() < 15) continue;  // state, ppid, ..., utime (12), stime, cutime, cstime (15)
    double t = 0;
    for (int i = 11; i <= 14; ++i) t += std::stod(f[i]) / tick;
    procs[std::stoi(name)] = {std::stoi(f[1]), t};
  }
  double total = 0;
  for (const auto& [pid, pt] : procs) {
    for (int up = pt.first; up > 1; up = procs.contains(up) ? procs[up].first : 0) {
      if (up == getpid()) {
        total += pt.second;
        break;
      }
    }
  }
  return total;
}

// The check's work on every thread and the server's, per iteration: beside the wall time they
// tell waiting from working on a shared two-core machine.
class cpuCounters {
 public:
  cpuCounters() : own_(processCPU()), server_(serverCPU()) {}
  void Report(benchmark::State& state) const {
    auto avg = [](double s) { return benchmark::Counter(s * 1000, benchmark::Counter::kAvgIterations); };
    state.counters["cpu_ms"] = avg(processCPU() - own_);
    state.counters["server_cpu_ms"] = avg(serverCPU() - server_);
  }

 private:
  double own_, server_;
};

void BM_Check4x50_Penwick(benchmark::State& state) {
  srv();
  ui::SetupRot(ui::PaperPro, 0);
  testkit::TempDir dir;
  cpuCounters cpu;
  for (auto _ : state) {
    if (!checkAll(state, srv().plain, dir.Path())) state.SkipWithError("check failed");
  }
  cpu.Report(state);
}

// imaplib fetching the four accounts once, in one child process per account, the accounts one
// after another as a simple script would do them: the seconds the scripts measured (their start
// left out) and their own processor seconds, or nothing when a fetch failed.
std::optional<std::pair<double, double>> pythonOnce(server& s) {
  const std::string script = std::string(PENWICK_SOURCE_DIR) + "/bench/imap/imaplib_fetch.py";
  double total = 0, totalCPU = 0;
  for (const auto& a : s.plain) {
    std::string cmd = "echo go | python3 " + script + " 127.0.0.1 " + std::to_string(s.dv.Port()) +
                      " " + a.User + " '" + imaptest::kPassword + "' " + s.dv.CAFile() + " " +
                      std::to_string(kMessages);
    FILE* p = popen(cmd.c_str(), "r");
    double wall = 0, cpu = 0;
    int n = 0;
    long bytes = 0;
    const bool ok =
        p && std::fscanf(p, "%lf %lf %d %ld", &wall, &cpu, &n, &bytes) == 4 && n == kMessages;
    if (p) pclose(p);
    if (!ok) return std::nullopt;
    total += wall;
    totalCPU += cpu;
  }
  return std::make_pair(total, totalCPU);
}

void BM_Check4x50_PythonImaplib(benchmark::State& state) {
  server& s = srv();
  cpuCounters cpu;
  double clientCPU = 0;
  for (auto _ : state) {
    auto py = pythonOnce(s);
    if (!py) return state.SkipWithError("imaplib fetch failed");
    state.SetIterationTime(py->first);
    clientCPU += py->second;
  }
  cpu.Report(state);
  // The scripts' own time as they measured it; this process only waits for them.
  state.counters["cpu_ms"] =
      benchmark::Counter(clientCPU * 1000, benchmark::Counter::kAvgIterations);
}

// The two side by side: each iteration is one check and, right after it, one run of the scripts,
// so that both meet the same load on a shared machine. The ratio is the median of the pairs';
// the time is the check's.
void BM_Check4x50_PairedRatio(benchmark::State& state) {
  server& s = srv();
  ui::SetupRot(ui::PaperPro, 0);
  testkit::TempDir dir;
  std::vector<double> ratios;
  for (auto _ : state) {
    double ours = 0;
    if (!checkAll(state, s.plain, dir.Path(), &ours)) return state.SkipWithError("check failed");
    auto py = pythonOnce(s);
    if (!py) return state.SkipWithError("imaplib fetch failed");
    state.SetIterationTime(ours);
    ratios.push_back(ours / py->first);
  }
  std::sort(ratios.begin(), ratios.end());
  if (!ratios.empty()) state.counters["ratio"] = ratios[ratios.size() / 2];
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
    if (!checkAll(state, srv().withBig, dir.Path())) state.SkipWithError("check failed");
  }
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  state.counters["peak_MB"] = static_cast<double>(ru.ru_maxrss) / 1024.0;
}

// The network part alone: the four fetches at once, without parsing or storing.
void BM_Fetch4x50_Parallel(benchmark::State& state) {
  server& s = srv();
  cpuCounters cpu;
  for (auto _ : state) {
    std::vector<std::thread> ts;
    for (const auto& a : s.plain)
      ts.emplace_back([&s, a] {
        auto r = imap::Fetch(base::Context::Background(), a, s.dv.Roots(), "", kMessages, nullptr);
        benchmark::DoNotOptimize(r);
      });
    for (auto& t : ts) t.join();
  }
  cpu.Report(state);
}

BENCHMARK(BM_Check4x50_Penwick)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);
BENCHMARK(BM_Check4x50_PythonImaplib)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(3);
BENCHMARK(BM_Check4x50_PairedRatio)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(5);
BENCHMARK(BM_Fetch4x50_Parallel)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);
BENCHMARK(BM_Check4x50_With16MiB_PeakMemory)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

}  // namespace
