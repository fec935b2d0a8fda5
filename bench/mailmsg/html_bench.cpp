// Hostile and ordinary HTML bodies of 4 MiB parsed into a message's blocks and links. Each parse
// runs in a child process so that its own peak memory can be read (getrusage of the child), and
// so that a shape that runs away is stopped by the child's limits instead of the machine's.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "mailmsg/mailmsg.h"

namespace {

constexpr size_t kBody = 4 << 20;
constexpr rlim_t kChildMemory = rlim_t{2} << 30;  // address space of one parse
constexpr rlim_t kChildSeconds = 60;              // CPU time of one parse

// fill repeats unit after head until the body reaches 4 MiB.
std::string fill(std::string head, const std::string& unit) {
  while (head.size() + unit.size() <= kBody) head += unit;
  return head;
}

std::string message(const std::string& html) {
  return "From: a@example.org\r\nSubject: s\r\nContent-Type: text/html; charset=utf-8\r\n\r\n" +
         html;
}

std::string shape(int which) {
  switch (which) {
    case 0: {  // 400 unclosed formatting elements re-opened in every following paragraph
      std::string head = "<p>";
      for (int i = 0; i < 400; ++i) head += "<b id=" + std::to_string(i) + ">";
      return fill(head, "<p>x");
    }
    case 1:  // raw-text elements that never close
      return fill("", "<title>");
    case 2:
      return fill("", "<script>x");
    case 3:  // paragraphs whose inline elements the paragraph end closes
      return fill("", "<p><span>text</p>");
    case 4:  // nesting far beyond any real message
      return fill("", "<div>");
    default:  // ordinary tiny paragraphs
      return fill("", "<p>Hello there.</p>\n");
  }
}

const char* kNames[] = {"reopened_formatting", "unclosed_title", "unclosed_script",
                        "span_paragraphs",     "deep_divs",      "tiny_paragraphs"};

void BM_HTML(benchmark::State& state) {
  const int which = static_cast<int>(state.range(0));
  const std::string raw = message(shape(which));
  state.SetLabel(kNames[which]);
  double peakMB = 0;
  size_t blocks = 0;
  for (auto _ : state) {
    int fds[2];
    if (pipe(fds) != 0) {
      state.SkipWithError("pipe");
      return;
    }
    pid_t pid = fork();
    if (pid == 0) {
      close(fds[0]);
      rlimit mem{kChildMemory, kChildMemory}, cpu{kChildSeconds, kChildSeconds};
      setrlimit(RLIMIT_AS, &mem);
      setrlimit(RLIMIT_CPU, &cpu);
      auto p = mailmsg::Parse(raw);
      size_t n = p ? p->Blocks.size() : 0;
      (void)!write(fds[1], &n, sizeof n);
      _exit(0);
    }
    close(fds[1]);
    int status = 0;
    rusage use{};
    wait4(pid, &status, 0, &use);
    (void)!read(fds[0], &blocks, sizeof blocks);
    close(fds[0]);
    peakMB = static_cast<double>(use.ru_maxrss) / 1024.0;
    if (!WIFEXITED(status)) {
      state.SkipWithError(("child killed by signal " + std::to_string(WTERMSIG(status)) +
                           " (limits: 2 GiB, 60 s CPU)")
                              .c_str());
      break;
    }
  }
  state.counters["peak_MB"] = peakMB;
  state.counters["blocks"] = static_cast<double>(blocks);
}
BENCHMARK(BM_HTML)->DenseRange(0, 5)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace
