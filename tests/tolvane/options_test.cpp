// Start-up settings: the command line, the tablet model, the Microsoft client ID, and the timing
// log's cap.
#include "cmd/tolvane/options.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "cmd/tolvane/present.h"
#include "cmd/tolvane/timing.h"

namespace tolvane {
namespace {

namespace fs = std::filesystem;

// A fresh directory under the system temp path, named by process ID and a random number from a
// generator seeded once per process; the destructor removes it with all it holds. write stores
// data in binary mode, so embedded NUL bytes survive, and returns the file's full path.
class TempDir {
 public:
  TempDir() {
    static std::mt19937 rng(std::random_device{}());
    path = fs::temp_directory_path() /
           ("penwick_opt_" + std::to_string(getpid()) + "_" + std::to_string(rng()));
    fs::create_directories(path);
  }
  ~TempDir() { fs::remove_all(path); }
  std::string write(const std::string& name, const std::string& data) {
    std::ofstream(path / name, std::ios::binary) << data;
    return (path / name).string();
  }
  fs::path path;
};

// One or two dashes both work, a value may follow after = or as the next argument, and a bare
// -webimages means true. -fastmode and -navmode set the globals fastMode and navMode, not fields
// of options. Every bad case must also fill the error text.
TEST(Options, ParseTheSingleDashSyntax) {
  struct Case {
    std::vector<std::string> args;
    parsed want;
    std::function<void(const options&)> check;
  } cases[] = {
      {{"-keep", "7", "-tz=Europe/Oslo"}, parsed::ok,
       [](const options& o) {
         EXPECT_EQ(o.keep, 7);
         EXPECT_EQ(o.tz, "Europe/Oslo");
       }},
      {{"-webimages=false", "-device", "move"}, parsed::ok,
       [](const options& o) {
         EXPECT_FALSE(o.webimages);
         EXPECT_EQ(o.device, "move");
       }},
      {{"-webimages", "-data", "/x"}, parsed::ok,
       [](const options& o) {
         EXPECT_TRUE(o.webimages);
         EXPECT_EQ(o.data, "/x");
       }},
      {{"--keep=3"}, parsed::ok, [](const options& o) { EXPECT_EQ(o.keep, 3); }},
      {{"-fastmode", "0", "-navmode=1"}, parsed::ok,
       [](const options&) {
         EXPECT_EQ(fastMode, 0);
         EXPECT_EQ(navMode, 1);
       }},
      {{"-h"}, parsed::help, nullptr},
      {{"-help"}, parsed::help, nullptr},
      {{"-nosuch"}, parsed::bad, nullptr},
      {{"-keep", "many"}, parsed::bad, nullptr},
      {{"-keep"}, parsed::bad, nullptr},
      {{"-webimages=maybe"}, parsed::bad, nullptr},
  };
  for (const auto& c : cases) {
    options o;
    std::string err;
    EXPECT_EQ(parseOptions(c.args, &o, &err), c.want) << c.args[0];
    if (c.check) c.check(o);
    if (c.want == parsed::bad) {
      EXPECT_FALSE(err.empty());
    }
  }
  // Sets the globals the -fastmode case changed, then checks that usage shows the -keep default of
  // 50 and lists -tz before -msclient.
  fastMode = 2, navMode = 4;
  std::string u = usage();
  EXPECT_NE(u.find("-keep int"), std::string::npos);
  EXPECT_NE(u.find("newest messages kept per account (default 50)"), std::string::npos);
  EXPECT_LT(u.find("-tz"), u.find("-msclient"));
}

// A -device value is matched without regard to case and wins over a model file that says Move.
TEST(Detect, TheOptionDecidesBeforeAnyFile) {
  TempDir d;
  std::string move = d.write("m1", "Move\n");
  for (std::string o : {"MOVE", "paperpromove", "Chiappa"}) {
    auto [dev, text] = detect(o, {move});
    EXPECT_EQ(dev, ui::PaperProMove) << o;
    EXPECT_EQ(text, "set by -device");
  }
  for (std::string o : {"pro", "PaperPro", "ferrari"}) {
    auto [dev, text] = detect(o, {move});
    EXPECT_EQ(dev, ui::PaperPro) << o;
    EXPECT_EQ(text, "set by -device");
  }
}

// Files are read in order, and a missing or unrecognised one is skipped. The reported text loses
// its trailing NUL, newline and leading space; a file naming the Paper Pro Move gives the Move,
// and with no match the device is the Paper Pro with the text unknown.
TEST(Detect, ModelFilesAreTriedInOrder) {
  TempDir d;
  std::string ferrari = d.write("f", std::string("reMarkable Ferrari\0", 19));
  std::string both = d.write("b", " reMarkable Paper Pro Move\n");
  std::string other = d.write("o", "some board");
  std::string missing = (d.path / "none").string();
  struct Case {
    std::vector<std::string> files;
    ui::Device dev;
    std::string text;
  } cases[] = {
      {{missing, ferrari}, ui::PaperPro, "reMarkable Ferrari"},
      {{both}, ui::PaperProMove, "reMarkable Paper Pro Move"},
      {{other, ferrari}, ui::PaperPro, "reMarkable Ferrari"},
      {{other, missing}, ui::PaperPro, "unknown"},
  };
  for (const auto& c : cases) {
    auto [dev, text] = detect("auto", c.files);
    EXPECT_EQ(dev, c.dev) << c.text;
    EXPECT_EQ(text, c.text);
  }
}

// The order is a non-blank option, trimmed; then the first line of msclient.txt that is neither
// blank nor a comment, trimmed; then an account's client ID, here the second account's; else
// empty. An option of only spaces counts as blank.
TEST(MsClientID, OptionThenFileThenAccounts) {
  TempDir d;
  std::vector<imap::Account> accounts(2);
  accounts[1].ClientID = "from-account";
  EXPECT_EQ(msClientID("", d.path.string(), accounts), "from-account");
  d.write("msclient.txt", "# the app registration\n\n   1234-abcd  \nsecond\n");
  EXPECT_EQ(msClientID("   ", d.path.string(), accounts), "1234-abcd");
  EXPECT_EQ(msClientID(" opt ", d.path.string(), accounts), "opt");
  EXPECT_EQ(msClientID("", d.path.string() + "/nowhere", {}), "");
}

// An empty argument falls back to the folder of the running executable, read here from
// /proc/self/exe.
TEST(DataDir, DefaultsToTheExecutablesFolder) {
  EXPECT_EQ(dataDir("/given"), "/given");
  char buf[4096];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf);
  ASSERT_GT(n, 0);
  EXPECT_EQ(dataDir(""), fs::path(std::string(buf, n)).parent_path().string());
}

// Of 4005 entries after the two-line header only entries 0 to 4000 are kept, 4001 lines. Each
// starts with a 13-character hh:mm:ss.mmm time and a space, and the file is readable and writable
// only by its owner.
TEST(Timing, LinesAreCappedAfterTheHeader) {
  TempDir d;
  timing t;
  std::string path = (d.path / "timing.log").string();
  ASSERT_TRUE(t.open(path, "one\ntwo\n"));
  for (int i = 0; i < 4005; i++) t.line("entry %d", i);
  t.close();
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  ASSERT_EQ(lines.size(), 2u + 4001u);
  EXPECT_EQ(lines[0], "one");
  EXPECT_TRUE(lines.back().ends_with(" entry 4000")) << lines.back();
  // hh:mm:ss.mmm before the entry
  EXPECT_EQ(lines[2].size(), std::string("00:00:00.000 entry 0").size());
  EXPECT_EQ(fs::status(path).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
}

// The first pen call opens a one-second window and the call at 1000 ms closes it with one summary:
// 3 pen calls, one update of 4 ms, an average of (2 + 1 + 3) / 3 = 2 ms per position, and up to 7
// waiting. The rect after it is logged on its own.
TEST(Timing, PenSummaryAfterOneSecondOfPenWork) {
  TempDir d;
  timing t;
  std::string path = (d.path / "timing.log").string();
  ASSERT_TRUE(t.open(path, ""));
  using namespace std::chrono_literals;
  auto start = timing::clock::now();
  t.pen(2ms, 3, start);
  t.rect(0, 0, 40, 20, 4ms);  // inside a pen window: counted, not logged
  t.pen(1ms, 7, start + 999ms);
  t.pen(3ms, 1, start + 1000ms);
  t.rect(0, 0, 10, 10, 1500us);  // the window is closed: logged
  t.close();
  std::string text;
  std::ifstream in(path);
  for (std::string l; std::getline(in, l);) text += l.substr(13) + "\n";  // after hh:mm:ss.mmm
  EXPECT_EQ(text,
            "pen: 3 positions/s, 1 screen updates/s, 2.00 ms per position, 4.0 ms per update, "
            "up to 7 waiting\n"
            "small update 10x10 took 1.5 ms\n");
}

}  // namespace
}  // namespace tolvane
