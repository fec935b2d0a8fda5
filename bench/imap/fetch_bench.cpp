// A full mail check of one mailbox (connect, sign in, list, open, 50 headers, 50 bodies, log out)
// against a local Dovecot, beside Python's imaplib sending the same commands to the same server.
// Counters: wall time per fetch (the benchmark's time), and CPU time of the client per message.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>

#include "imap/dovecot.h"
#include "imap/imap.h"

namespace {

constexpr int kMessages = 50;

double cpuSeconds() {
  timespec ts;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

// One Dovecot with one mailbox of 50 messages of mixed sizes (2 KB to 150 KB), shared by both.
struct server {
  imaptest::Dovecot dv;
  imap::Account account;
  size_t bytes = 0;
  server() {
    if (!dv.Failure().empty()) {
      std::cerr << dv.Failure() << "\n";
      std::exit(1);
    }
    account = dv.Account("user0");
    const size_t sizes[] = {2000, 5000, 10000, 40000, 150000};
    std::vector<imaptest::Seed> seeds;
    for (int i = 0; i < kMessages; ++i) {
      seeds.push_back({imaptest::Message("m" + std::to_string(i), sizes[i % 5])});
      bytes += seeds.back().raw.size();
    }
    if (auto st = imaptest::Put(dv, account, "INBOX", seeds); !st) {
      std::cerr << "seeding failed: " << st.error().text << "\n";
      std::exit(1);
    }
  }
};

server& srv() {
  static server s;  // destroyed at exit, which stops Dovecot
  return s;
}

void BM_Fetch_Penwick(benchmark::State& state) {
  server& s = srv();
  double cpu = 0;
  size_t msgs = 0;
  for (auto _ : state) {
    const double c0 = cpuSeconds();
    auto [res, err] = imap::Fetch(base::Context::Background(), s.account, s.dv.Roots(), "",
                                  kMessages, nullptr);
    cpu += cpuSeconds() - c0;
    if (!err || res.Msgs.size() != kMessages) {
      state.SkipWithError("fetch failed");
      return;
    }
    msgs += res.Msgs.size();
    benchmark::DoNotOptimize(res);
  }
  state.counters["cpu_us_per_msg"] = cpu * 1e6 / static_cast<double>(msgs);
  state.SetBytesProcessed(static_cast<int64_t>(s.bytes) * state.iterations());
}

// Python's imaplib in a child process that fetches once per "go" and reports its own times.
void BM_Fetch_PythonImaplib(benchmark::State& state) {
  server& s = srv();
  int in[2], out[2];
  if (pipe(in) != 0 || pipe(out) != 0) {
    state.SkipWithError("pipe failed");
    return;
  }
  const std::string script = std::string(PENWICK_SOURCE_DIR) + "/bench/imap/imaplib_fetch.py";
  const std::string host = "127.0.0.1", port = std::to_string(s.dv.Port());
  pid_t pid = fork();
  if (pid == 0) {
    dup2(in[0], 0);
    dup2(out[1], 1);
    close(in[1]);
    close(out[0]);
    execlp("python3", "python3", script.c_str(), host.c_str(), port.c_str(), s.account.User.c_str(),
           s.account.Pass.c_str(), s.dv.CAFile().c_str(), std::to_string(kMessages).c_str(),
           static_cast<char*>(nullptr));
    _exit(127);
  }
  close(in[0]);
  close(out[1]);
  FILE* to = fdopen(in[1], "w");
  FILE* from = fdopen(out[0], "r");
  double cpu = 0;
  size_t msgs = 0;
  for (auto _ : state) {
    std::fputs("go\n", to);
    std::fflush(to);
    double wall = 0, pcpu = 0;
    int n = 0;
    long bodies = 0;
    if (std::fscanf(from, "%lf %lf %d %ld", &wall, &pcpu, &n, &bodies) != 4 || n != kMessages) {
      state.SkipWithError("imaplib fetch failed");
      break;
    }
    state.SetIterationTime(wall);
    cpu += pcpu;
    msgs += static_cast<size_t>(n);
  }
  std::fclose(to);
  std::fclose(from);
  waitpid(pid, nullptr, 0);
  if (msgs > 0) state.counters["cpu_us_per_msg"] = cpu * 1e6 / static_cast<double>(msgs);
  state.SetBytesProcessed(static_cast<int64_t>(s.bytes) * state.iterations());
}

BENCHMARK(BM_Fetch_Penwick)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);
BENCHMARK(BM_Fetch_PythonImaplib)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(3);

}  // namespace
