// Hostile pictures as the mail check meets them: the processor time and the peak memory of
// storing each one (decoded, fitted to the article column, written as JPEG), and of a whole check
// of one message that loads eight of them from the web, which fetches and stores them side by
// side. Each run is a child process of its own, so its peak (ru_maxrss) is the run's alone;
// base_MB is the peak of a child that does nothing, which the others include.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <map>
#include <string>

#include "app/app.h"
#include "store/folder.h"
#include "testing/pictures.h"
#include "testing/servers.h"
#include "ui/ui.h"

namespace {

struct hostile {
  std::string name, data;
};

// Made once, before any child starts: their bytes are part of every child's base.
const std::vector<hostile>& pictures() {
  static const std::vector<hostile> all = {
      {"ZeroPNG_7071x7071", testkit::ZeroPNG(7071, 7071)},
      {"EmptyScansJPEG_7000x7000_10000scans", testkit::EmptyScansJPEG(7000, 7000, 10000)},
      {"EmptyScansJPEG_2048x2048_10000scans", testkit::EmptyScansJPEG(2048, 2048, 10000)},
      {"FrameBeyondScreenGIF_65535_on_200", testkit::SolidGIF(200, 200, 65535, 65535)},
  };
  return all;
}

struct usage {
  bool ok = false;
  double cpuSeconds = 0;
  double peakMB = 0;
};

// Runs work in a child process; ok when it returned true.
usage inChild(const std::function<bool()>& work) {
  const pid_t pid = fork();
  if (pid == 0) _exit(work() ? 0 : 1);
  usage u;
  int status = 0;
  rusage ru{};
  if (pid < 0 || wait4(pid, &status, 0, &ru) != pid) return u;
  u.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  u.cpuSeconds = static_cast<double>(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
                 static_cast<double>(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
  u.peakMB = static_cast<double>(ru.ru_maxrss) / 1024;
  return u;
}

void report(benchmark::State& state, const usage& u, const usage& base) {
  state.SetIterationTime(u.cpuSeconds);
  state.counters["cpu_ms"] = u.cpuSeconds * 1000;
  state.counters["peak_MB"] = u.peakMB;
  state.counters["base_MB"] = base.peakMB;
}

std::unique_ptr<app::App> newApp(const std::string& dir) {
  app::Config cfg;
  cfg.DataDir = dir;
  return app::New(nullptr, cfg);
}

// One picture through keep, as a check stores a picture of a message.
void BM_StoreHostile(benchmark::State& state) {
  ui::SetupRot(ui::PaperPro, 0);
  const hostile& h = pictures()[static_cast<size_t>(state.range(0))];
  state.SetLabel(h.name);
  testkit::TempDir dir;
  const usage base = inChild([] { return true; });
  const int column = ui::Geom().W - 2 * ui::Geom().A;
  usage u;
  bool stored = false;
  for (auto _ : state) {
    u = inChild([&] {
      auto a = newApp(dir.Path());
      return !store::keep(base::Context::Background(), a->cfg.DataDir, "k|0", h.data, column).empty();
    });
    stored = u.ok;
  }
  report(state, u, base);
  state.counters["stored"] = stored;
}
BENCHMARK(BM_StoreHostile)->DenseRange(0, 3)->UseManualTime()->Iterations(1);

// One message whose HTML loads eight web pictures, each one of the hostile pictures (which by
// the index: all the 50-megapixel PNG, or two of each), through a whole check.
void BM_CheckEightHostile(benchmark::State& state) {
  ui::SetupRot(ui::PaperPro, 0);
  const bool mixed = state.range(0) == 1;
  state.SetLabel(mixed ? "two of each" : "eight ZeroPNG_7071x7071");
  testkit::TempDir dir;
  std::map<std::string, const std::string*> served;
  std::string html = "<html><body><p>Pictures</p>";
  for (int i = 0; i < 8; i++) {
    const std::string url = "http://pictures.example/" + std::to_string(i);
    served[url] = &pictures()[mixed ? static_cast<size_t>(i % 4) : 0].data;
    html += "<img src=\"" + url + "\" alt=\"p" + std::to_string(i) + "\">";
  }
  html += "</body></html>";
  const std::string raw = "From: a@b.example\r\nSubject: pictures\r\nContent-Type: text/html\r\n\r\n" + html;
  const usage base = inChild([] { return true; });
  usage u;
  int kept = 0;
  for (auto _ : state) {
    u = inChild([&] {
      app::Config cfg;
      cfg.DataDir = dir.Path();
      cfg.WebImages = true;
      cfg.Accounts = {{.Name = "A", .Host = "h", .User = "a@x.org"}};
      cfg.Fetch = [&](const base::Context&, const imap::Account&, const std::string&, int, const imap::Want&,
                      const imap::Arrived&) {
        imap::Result r;
        r.Validity = 1;
        r.Msgs.push_back({.UID = 1, .Header = "Subject: pictures\r\n", .Raw = raw});
        return std::pair{r, base::Status()};
      };
      cfg.Pictures = [&](const base::Context&, const std::string& url, const std::vector<app::httpHeader>&,
                     size_t) -> base::Result<app::httpReply> { return app::httpReply{200, *served.at(url), ""}; };
      auto a = app::New(nullptr, cfg);
      a->Refresh(base::Context::Background());
      a->waitTasks();
      const auto& msgs = a->st.Boxes[app::boxKey("a@x.org", "")].Msgs;
      size_t n = 0;
      if (msgs.size() == 1)
        for (const auto& b : msgs[0].Blocks) n += !b.Image.empty();
      return n == (mixed ? 2u : 8u);  // only the PNGs decode
    });
    kept = u.ok;
  }
  report(state, u, base);
  state.counters["as_expected"] = kept;
}
BENCHMARK(BM_CheckEightHostile)->DenseRange(0, 1)->UseManualTime()->Iterations(1);

}  // namespace
