// The save screen: its rows in every state, saving the message and its attached PDFs into the
// library's folder, the failures in the user's words, and linked PDFs whose download goes on
// while the user moves elsewhere.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <condition_variable>
#include <filesystem>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>

#include "app/app.h"
#include "app/save.h"
#include "base/files.h"
#include "harness.h"
#include "rmlib/rmlib.h"
#include "testing/servers.h"
#include "ui/ui.h"

namespace app {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

TEST(SaveHost, HostAsTheRowShowsIt) {
  struct Case {
    const char* url;
    const char* host;
  };
  const Case cases[] = {
      {"https://www.example.org/docs/report.pdf", "example.org"},
      {"http://files.example.org:8443/a.pdf?x=1", "files.example.org:8443"},
      {"https://example.org?download=1", "example.org"},
      {"https://example.org#page=2", "example.org"},
      {"HTTPS://example.org/", "example.org"},
      {"https://www.bank.example@evil.example/x.pdf", "evil.example"},
      {"example.org/plain", "example.org"},
  };
  for (const auto& c : cases) EXPECT_EQ(host(c.url), c.host) << c.url;
}

TEST(SaveRows, EachRowShowsItsResultElseItsMarkElseWhatItDoes) {
  Msg m;
  m.Files = {{"minutes.pdf", "/x/1.pdf"}, {"rota.pdf", "/x/2.pdf"}};
  m.Links = {{"Programme", "https://www.festival.example/programme.pdf"}};
  m.Saved = {{"rota.pdf", true}, {"email", true}};
  std::map<std::string, std::string> results = {
      {"email", "Could not save: disk full"},
      {"https://www.festival.example/programme.pdf", "Downloading..."}};
  std::map<std::string, bool> failed = {{"email", true},
                                        {"https://www.festival.example/programme.pdf", false}};
  auto rows = saveRows(m, 3, results, failed);
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[0].Title, "Export this email as a PDF");
  EXPECT_EQ(rows[1].Title, "Save minutes.pdf");
  EXPECT_EQ(rows[3].Title, "Fetch \"Programme\" from festival.example");
  struct Want {
    std::string sub;
    bool done, bad;
  };
  const Want want[] = {
      {"Could not save: disk full", false, true},  // a result wins over the saved mark
      {"The attached PDF, as the sender made it.", false, false},
      {"Already in your library, in the \"Penwick\" folder. Tap to save another copy.", true, false},
      {"Downloading...", true, false},  // running: shown as done
  };
  for (size_t i = 0; i < 4; i++) {
    EXPECT_EQ(rows[i].Sub, want[i].sub) << i;
    EXPECT_EQ(rows[i].Done, want[i].done) << i;
    EXPECT_EQ(rows[i].Bad, want[i].bad) << i;
  }
  rows = saveRows(m, 3, {}, {});
  EXPECT_EQ(rows[0].Sub, "Already in your library, in the \"Penwick\" folder. Tap to save another copy.");
  m.Saved.clear();
  rows = saveRows(m, 3, {}, {});
  EXPECT_EQ(rows[0].Sub, "A PDF of 3 pages: the message's text, pictures and envelope, without the screen's buttons.");
  EXPECT_EQ(saveRows(m, 1, {}, {})[0].Sub,
            "A PDF of 1 page: the message's text, pictures and envelope, without the screen's buttons.");
  EXPECT_EQ(rows[3].Sub,
            "Follows this button and saves the PDF it leads to. Needs Wi-Fi, and only works if the site gives "
            "the file without signing in.");
  EXPECT_FALSE(rows[0].Done || rows[0].Bad || rows[3].Done || rows[3].Bad);
}

// A library entry read back from its files.
struct entry {
  json metadata;
  std::string content;  // the .content file's bytes; empty when it has none
  std::string pdf;
  mode_t mode = 0;  // the .metadata file's permissions
};

std::map<std::string, entry> readLibrary(const std::string& dir) {
  std::map<std::string, entry> out;
  for (const auto& f : fs::directory_iterator(dir)) {
    std::string name = f.path().filename().string();
    EXPECT_FALSE(name.ends_with(".tmp")) << name;
    if (!name.ends_with(".metadata")) continue;
    std::string id = name.substr(0, name.size() - 9);
    entry e;
    e.metadata = json::parse(*base::ReadFile(f.path().string(), 1 << 20));
    e.content = base::ReadFile(dir + "/" + id + ".content", 1 << 20).value_or("");
    e.pdf = base::ReadFile(dir + "/" + id + ".pdf", 64 << 20).value_or("");
    struct stat st;
    ::stat(f.path().c_str(), &st);
    e.mode = st.st_mode & 0777;
    out[id] = e;
  }
  return out;
}

// Documents (not folders) of the library, by visible name.
std::multimap<std::string, entry> documents(const std::string& dir) {
  std::multimap<std::string, entry> docs;
  for (auto& [id, e] : readLibrary(dir))
    if (e.metadata["type"] == "DocumentType") docs.emplace(e.metadata["visibleName"], e);
  return docs;
}

constexpr char kAttached[] = "%PDF-1.4\n% the attached minutes\n%%EOF\n";

class SaveFlow : public ::testing::Test {
 protected:
  void SetUp() override {
    ui::SetupRot(ui::PaperPro, 0);
    fs::create_directories(library());
    Config cfg = testConfig(data.Path());
    cfg.Accounts = {imap::Account{.Name = "Home", .Host = "imap.example.com", .User = "me@example.com"}};
    a = New(&d, cfg);
    ASSERT_TRUE(base::WriteFileWhole(data.File("minutes.pdf"), kAttached, 0600));
    box& b = a->st.Boxes[boxKey("me@example.com", "")];
    b.Validity = 7;
    for (uint32_t uid : {20u, 10u}) {
      Msg m;
      m.UID = uid;
      m.From = "Ann";
      m.Subject = "Minutes " + std::to_string(uid);
      m.HasBody = true;
      for (int i = 0; i < 30; i++)
        m.Blocks.push_back({false, "", "A paragraph of the minutes, long enough to fill a line or two of the column."});
      m.Files = {{"minutes.pdf", data.File("minutes.pdf")}, {"gone.pdf", data.File("gone.pdf")}};
      m.Links = {{"Programme", "https://festival.example/programme.pdf"}};
      b.Msgs.push_back(m);
    }
  }
  std::string library() const { return data.File("library"); }
  Msg& msg(int i) { return a->st.Boxes[boxKey("me@example.com", "")].Msgs[i]; }

  // Opens message i and its save screen.
  void openSave(int i) {
    absl::MutexLock lock(&a->mu);
    a->open(i);
    a->setMode(Mode::Save);
    a->draw();
  }
  void tapRow(size_t row) {
    ui::Rect r;
    {
      absl::MutexLock lock(&a->mu);
      ASSERT_LT(row, a->menuLay.Rows.size());
      r = a->menuLay.Rows[row];
    }
    a->Tap(base::Context::Background(), r.X0 + 50, r.Y0 + 50);
  }
  // Taps the row and waits for the save it started.
  void saveRow(size_t row) {
    tapRow(row);
    a->waitTasks();
  }
  std::string result(const std::string& key) {
    absl::MutexLock lock(&a->mu);
    auto it = a->menuMsg.find(key);
    return it == a->menuMsg.end() ? "" : it->second;
  }
  bool failed(const std::string& key) {
    absl::MutexLock lock(&a->mu);
    return a->menuBad[key];
  }

  testkit::TempDir data;
  fakeDisplay d;
  std::unique_ptr<App> a;
};

TEST_F(SaveFlow, SaveOpensFromTheArticleAndReturnsToIt) {
  {
    absl::MutexLock lock(&a->mu);
    a->open(0);
  }
  const ui::Geometry& g = ui::Geom();
  int turns = a->turns;
  a->Tap(base::Context::Background(), (g.SAVE.X0 + g.SAVE.X1) / 2, (g.SAVE.Y0 + g.SAVE.Y1) / 2);
  EXPECT_EQ(a->mode(), Mode::Save);
  EXPECT_EQ(a->turns, turns + 1);
  EXPECT_EQ(a->menuLay.Rows.size(), 4u);  // the message, two files, one link

  a->Tap(base::Context::Background(), g.W - 10, 189);  // the header band
  EXPECT_EQ(a->mode(), Mode::Msg);
  EXPECT_EQ(a->turns, turns + 2);
  a->Tap(base::Context::Background(), (g.SAVE.X0 + g.SAVE.X1) / 2, (g.SAVE.Y0 + g.SAVE.Y1) / 2);
  a->Tap(base::Context::Background(), (a->menuLay.Back.X0 + a->menuLay.Back.X1) / 2, 100);
  EXPECT_EQ(a->mode(), Mode::Msg);
  a->Tap(base::Context::Background(), (g.SAVE.X0 + g.SAVE.X1) / 2, (g.SAVE.Y0 + g.SAVE.Y1) / 2);
  a->MultiTap();
  EXPECT_EQ(a->mode(), Mode::Msg);

  // Below the last row nothing happens; without an open message the screen gives way to the inbox.
  openSave(0);
  a->Tap(base::Context::Background(), 500, ui::Geom().H - 5);
  EXPECT_EQ(a->mode(), Mode::Save);
  EXPECT_TRUE(fs::is_empty(library()));
  absl::MutexLock lock(&a->mu);
  a->opened->uid = 99;  // a message the cache no longer holds
  a->draw();
  EXPECT_EQ(a->mode(), Mode::Inbox);
}

TEST_F(SaveFlow, MessageAndAttachedPDFGoIntoOneFolder) {
  msg(1).Subject = "";
  openSave(1);
  saveRow(0);
  EXPECT_EQ(result("email"), "Saved to the \"Penwick\" folder as \"Email from Ann\".");
  EXPECT_FALSE(failed("email"));
  saveRow(1);
  EXPECT_EQ(result("minutes.pdf"), "Saved to the \"Penwick\" folder as \"minutes\".");
  saveRow(1);  // another copy, as a new document

  auto lib = readLibrary(library());
  ASSERT_EQ(lib.size(), 4u);  // one folder and three documents
  std::string folder;
  for (auto& [id, e] : lib) {
    if (e.metadata["type"] != "CollectionType") continue;
    EXPECT_EQ(e.metadata["visibleName"], "Penwick");
    EXPECT_EQ(e.metadata["parent"], "");
    EXPECT_EQ(e.content, "{}\n");
    folder = id;
  }
  ASSERT_FALSE(folder.empty());
  auto docs = documents(library());
  ASSERT_EQ(docs.count("Email from Ann"), 1u);
  ASSERT_EQ(docs.count("minutes"), 2u);
  for (auto& [name, e] : docs) {
    EXPECT_EQ(e.metadata["parent"], folder) << name;
    EXPECT_EQ(e.metadata["deleted"], false);
    EXPECT_EQ(e.mode, 0644u);
    EXPECT_EQ(json::parse(e.content)["fileType"], "pdf");
  }
  EXPECT_EQ(docs.find("minutes")->second.pdf, kAttached);
  // The exported message has the article's pages, SAVE... nowhere.
  const std::string& pdf = docs.find("Email from Ann")->second.pdf;
  size_t pages = 0;
  for (size_t at = 0; (at = pdf.find("/Type /Page /Parent", at)) != std::string::npos; at++) pages++;
  EXPECT_GT(a->doc->Pages(), 1);
  EXPECT_EQ(pages, static_cast<size_t>(a->doc->Pages()));
  EXPECT_EQ(pdf, a->exportDoc("Email from Ann").value_or(""));  // drawn off the lock, the same file

  // The marks are kept with the message; opened again, it shows them.
  saved back = loadSaved(data.File("mail.json"));
  const Msg& kept = back.Boxes[boxKey("me@example.com", "")].Msgs[1];
  EXPECT_EQ(kept.Saved, (std::map<std::string, bool>{{"email", true}, {"minutes.pdf", true}}));
  EXPECT_TRUE(msg(0).Saved.empty());
  openSave(1);
  EXPECT_EQ(result("email"), "");
  auto rows = saveRows(msg(1), a->doc->Pages(), a->menuMsg, a->menuBad);
  EXPECT_TRUE(rows[0].Done);
  EXPECT_TRUE(rows[1].Done);
  EXPECT_FALSE(rows[2].Done);
}

TEST_F(SaveFlow, FailuresShowOnTheRowAndLeaveNoEntry) {
  ASSERT_TRUE(base::WriteFileWhole(data.File("junk.pdf"), "<html>not a pdf</html>", 0600));
  msg(0).Files.push_back({"junk.pdf", data.File("junk.pdf")});
  openSave(0);
  saveRow(2);  // gone.pdf: its file is missing
  EXPECT_TRUE(result("gone.pdf").starts_with("Could not save: ")) << result("gone.pdf");
  EXPECT_TRUE(failed("gone.pdf"));
  saveRow(3);
  EXPECT_EQ(result("junk.pdf"), "Could not save: not a PDF file");
  EXPECT_TRUE(documents(library()).empty());

  fs::remove_all(library());
  saveRow(0);
  EXPECT_EQ(result("email"), "Could not save: the tablet's library folder was not found");
  EXPECT_TRUE(failed("email"));
  saveRow(1);
  EXPECT_EQ(result("minutes.pdf"), "Could not save: the tablet's library folder was not found");
  EXPECT_FALSE(fs::exists(library()));
  EXPECT_TRUE(msg(0).Saved.empty());
  // A failure is shown, never remembered: reopened, the rows describe themselves again.
  openSave(0);
  EXPECT_EQ(saveRows(msg(0), 1, a->menuMsg, a->menuBad)[1].Sub, "The attached PDF, as the sender made it.");
}

// Saving runs off the lock: the screen answers meanwhile, a second tap starts nothing, and a result
// that comes back after the user opened another message marks only the one it was for.
TEST_F(SaveFlow, ExportGoesOnWhileTheUserMovesOn) {
  openSave(0);
  {
    absl::MutexLock held(&a->libMu);  // the saves wait to write into the library
    tapRow(0);
    tapRow(1);
    EXPECT_EQ(result("email"), "Saving...");
    EXPECT_EQ(result("minutes.pdf"), "Saving...");
    tapRow(0);  // already running: nothing new starts
    a->Tap(base::Context::Background(), ui::Geom().W - 10, 189);  // the header band: back to the message
    EXPECT_EQ(a->mode(), Mode::Msg);
    absl::MutexLock lock(&a->mu);
    a->back();
    a->open(1);
  }
  a->waitTasks();
  EXPECT_EQ(result("email"), "");
  EXPECT_EQ(msg(0).Saved, (std::map<std::string, bool>{{"email", true}, {"minutes.pdf", true}}));
  EXPECT_TRUE(msg(1).Saved.empty());
  EXPECT_EQ(documents(library()).count("Minutes 20"), 1u);
  EXPECT_EQ(documents(library()).count("minutes"), 1u);
  const saved back = loadSaved(data.File("mail.json"));
  EXPECT_TRUE(back.Boxes.at(boxKey("me@example.com", "")).Msgs[0].Saved.contains("email"));
}

// A download the test lets finish when it wants to, standing in for the network.
class gate {
 public:
  HTTPGet get(const std::string& body, const std::string& name) {
    return [this, body, name](const base::Context&, const std::string&, const std::vector<httpHeader>&,
                              size_t) -> base::Result<httpReply> {
      std::unique_lock lock(m);
      calls++;
      cv.notify_all();
      cv.wait(lock, [this] { return open; });
      return httpReply{200, body, name};
    };
  }
  void waitCalls(int n) {
    std::unique_lock lock(m);
    cv.wait(lock, [&] { return calls >= n; });
  }
  void release() {
    std::lock_guard lock(m);
    open = true;
    cv.notify_all();
  }
  std::mutex m;
  std::condition_variable cv;
  int calls = 0;
  bool open = false;
};

TEST_F(SaveFlow, DownloadGoesOnWhileTheUserMovesOn) {
  gate g;
  std::string pdf = "%PDF-1.7\n" + std::string(3000, 'x');
  a->cfg.HTTP = g.get(pdf, "");
  const std::string url = "https://festival.example/programme.pdf";
  openSave(0);
  tapRow(3);
  g.waitCalls(1);
  EXPECT_EQ(result(url), "Downloading...");
  tapRow(3);  // already running: nothing new starts
  a->MultiTap();  // back to the message, then to the inbox and into the other message
  {
    absl::MutexLock lock(&a->mu);
    a->back();
    a->open(1);
  }
  g.release();
  a->waitTasks();
  EXPECT_EQ(g.calls, 1);
  // The other message's screen is untouched; the saved message carries the mark.
  EXPECT_EQ(result(url), "");
  EXPECT_EQ(msg(0).Saved, (std::map<std::string, bool>{{url, true}}));
  EXPECT_TRUE(msg(1).Saved.empty());
  saved back = loadSaved(data.File("mail.json"));
  EXPECT_TRUE(back.Boxes[boxKey("me@example.com", "")].Msgs[0].Saved.contains(url));
  // Without a file name from the server or a title in the file, the document is named after its
  // link, never after the message, whose own export bears the subject.
  EXPECT_EQ(documents(library()).count("Programme"), 1u);
  EXPECT_EQ(documents(library()).count("Minutes 20"), 0u);
}

TEST_F(SaveFlow, FinishedDownloadShowsOnTheScreenItWasStartedFrom) {
  gate g;
  a->cfg.HTTP = g.get("junk%PDF-1.4\n" + std::string(2048, 'y'), "Programme 2026.pdf");
  const std::string url = "https://festival.example/programme.pdf";
  openSave(0);
  tapRow(3);
  g.waitCalls(1);
  int before = d.presents;
  g.release();
  a->waitTasks();
  EXPECT_EQ(result(url), "Saved to the \"Penwick\" folder as \"Programme 2026\" (2 KB).");
  EXPECT_FALSE(failed(url));
  EXPECT_EQ(d.presents, before + 1);  // redrawn with the result
  auto docs = documents(library());
  ASSERT_EQ(docs.count("Programme 2026"), 1u);
  EXPECT_TRUE(docs.find("Programme 2026")->second.pdf.starts_with("%PDF-1.4"));  // the junk dropped
}

}  // namespace
}  // namespace app
