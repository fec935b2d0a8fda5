// Linked PDFs fetched from a real HTTPS server on loopback through the program's HTTP client,
// from a tap on the save screen to the library: what is saved, every refusal in the user's words,
// and no trace in the library of a download that failed.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/app.h"
#include "base/files.h"
#include "harness.h"
#include "net/net.h"
#include "testing/https.h"
#include "testing/servers.h"
#include "ui/ui.h"

namespace app {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Small stand-ins for the program's 60 MB and 90 seconds, so the limits are reached quickly.
constexpr size_t kLimit = 1024 * 1024;
constexpr auto kBudget = 1500ms;

class LinkedPDF : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new testkit::TempDir();
    fs::create_directories(dir_->File("www"));
    auto put = [](const std::string& name, const std::string& body) {
      ASSERT_TRUE(base::WriteFileWhole(dir_->File("www/" + name), body, 0644));
    };
    const std::string pdf = "%PDF-1.4\n1 0 obj << >> endobj\n%%EOF\n";
    put("junk-first.pdf", "\r\n\xEF\xBB\xBF garbage\n" + pdf);
    put("titled.pdf", "%PDF-1.4\n1 0 obj << /Title (Festival \\(programme\\)) >> endobj\n"
                      "trailer << /Root 2 0 R /Info 1 0 R >>\n%%EOF\n");
    put("junk-late.pdf", std::string(1100, ' ') + pdf);
    put("page.html", "<!doctype html><html><body><form>Sign in</form></body></html>");
    put("exact.pdf", pdf + std::string(kLimit - pdf.size(), '%'));
    put("over.pdf", pdf + std::string(kLimit + 1 - pdf.size(), '%'));
    server_ = new testkit::HTTPSServer(dir_->File("www"));
    ASSERT_EQ(server_->Failure(), "");
    roots_ = new net::RootPool();
    roots_->AddPEM(server_->CA().CertPEM());
    // A server that takes the request and never answers.
    silent_ = new testkit::TLSServer(server_->CA().Issue(), [](testkit::ServerConn& c) { c.WaitForClose(); });
  }
  static void TearDownTestSuite() {
    delete silent_;
    delete server_;
    delete roots_;
    delete dir_;
  }
  void SetUp() override {
    ui::SetupRot(ui::PaperPro, 0);
    fs::create_directories(library());
    Config cfg = testConfig(data.Path());
    cfg.HTTP = NewHTTP(roots_);
    cfg.Accounts = {imap::Account{.Name = "Home", .Host = "imap.example.com", .User = "me@example.com"}};
    a = New(nullptr, cfg);
    a->pdfLimit = kLimit;
    a->pdfBudget = kBudget;
    Msg m;
    m.UID = 3;
    m.From = "Ann";
    m.Subject = "Festival news";
    m.HasBody = true;
    m.Blocks = {{false, "", "The programme is linked below."}};
    a->st.Boxes[boxKey("me@example.com", "")].Msgs.push_back(m);
  }
  static std::string url(const std::string& path) { return server_->URL(path); }
  std::string library() const { return data.File("library"); }

  // Taps the link on the message's save screen and waits for its download to end; the row's text.
  std::string fetch(const std::string& link) {
    ui::Rect row;
    {
      absl::MutexLock lock(&a->mu);
      a->st.Boxes[boxKey("me@example.com", "")].Msgs[0].Links = {{"The programme", link}};
      a->open(0);
      a->setMode(Mode::Save);
      a->draw();
      row = a->menuLay.Rows.at(1);
    }
    a->Tap(base::Context::Background(), row.X0 + 40, row.Y0 + 40);
    a->waitTasks();
    absl::MutexLock lock(&a->mu);
    return a->menuMsg[link] + (a->menuBad[link] ? " [failed]" : "");
  }

  // The library's files other than the "Penwick" folder's own two.
  std::vector<std::string> documentFiles() {
    std::vector<std::string> out;
    for (const auto& f : fs::directory_iterator(library())) {
      std::string text = base::ReadFile(f.path().string(), 1 << 20).value_or("");
      if (text == "{}\n" || text.find("CollectionType") != std::string::npos) continue;
      out.push_back(f.path().filename().string());
    }
    return out;
  }

  testkit::TempDir data;
  std::unique_ptr<App> a;
  static inline testkit::TempDir* dir_;
  static inline net::RootPool* roots_;
  static inline testkit::HTTPSServer* server_;
  static inline testkit::TLSServer* silent_;
};

TEST_F(LinkedPDF, SavedFromTheServer) {
  struct Case {
    std::string path;
    std::string name;  // the document's visible name
    std::string text;
  };
  const Case cases[] = {
      // A document is named by itself, never by the message's subject (the message's own export
      // bears that): the server's file name, else the file's own title, else the link's text.
      {"/pdf", "report 1", "Saved to the \"Penwick\" folder as \"report 1\" (0 KB)."},
      {"/redirect?to=/pdf&code=301", "report 1", "Saved to the \"Penwick\" folder as \"report 1\" (0 KB)."},
      {"/files/titled.pdf", "Festival (programme)",
       "Saved to the \"Penwick\" folder as \"Festival (programme)\" (0 KB)."},
      {"/files/junk-first.pdf", "The programme", "Saved to the \"Penwick\" folder as \"The programme\" (0 KB)."},
      {"/files/exact.pdf", "The programme", "Saved to the \"Penwick\" folder as \"The programme\" (1024 KB)."},
  };
  for (const auto& c : cases) EXPECT_EQ(fetch(url(c.path)), c.text) << c.path;

  // Every document is whole: its PDF from "%PDF-" on, inside the folder, and marked saved.
  size_t docs = 0;
  for (const auto& f : fs::directory_iterator(library())) {
    std::string name = f.path().filename().string();
    ASSERT_FALSE(name.ends_with(".tmp")) << name;
    if (!name.ends_with(".pdf")) continue;
    docs++;
    EXPECT_TRUE(base::ReadFile(f.path().string(), 1 << 20)->starts_with("%PDF-1.4\n")) << name;
    std::string stem = f.path().string().substr(0, f.path().string().size() - 4);
    EXPECT_TRUE(fs::exists(stem + ".content"));
    EXPECT_TRUE(fs::exists(stem + ".metadata"));
  }
  EXPECT_EQ(docs, std::size(cases));
  absl::MutexLock lock(&a->mu);
  const Msg& m = a->st.Boxes[boxKey("me@example.com", "")].Msgs[0];
  EXPECT_EQ(m.Saved.size(), std::size(cases));
  for (const auto& c : cases) EXPECT_TRUE(m.Saved.contains(url(c.path))) << c.path;
}

TEST_F(LinkedPDF, RefusalsInTheUsersWords) {
  const int nobody = testkit::FreePort();
  const std::string signIn =
      "the site wants you to sign in first (it answered %d). Open the link in a browser on your computer";
  auto withStatus = [&](int status) {
    std::string s = signIn;
    s.replace(s.find("%d"), 2, std::to_string(status));
    return "Could not fetch it: " + s + ". [failed]";
  };
  const std::string webPage =
      "Could not fetch it: the link opens a web page, not a file. The site most likely wants you to sign in; "
      "open it in a browser on your computer. [failed]";
  struct Case {
    std::string link;
    std::string text;
  };
  const Case cases[] = {
      {url("/files/page.html"), webPage},
      {url("/files/junk-late.pdf"), webPage},  // "%PDF-" only after the first 1024 bytes
      {url("/status/401"), withStatus(401)},
      {url("/status/403"), withStatus(403)},
      {url("/status/404"), "Could not fetch it: the site answered 404. [failed]"},
      {url("/files/over.pdf"), "Could not fetch it: the file is larger than 1 MB. [failed]"},
      {url("/big?n=" + std::to_string(4 * kLimit)), "Could not fetch it: the file is larger than 1 MB. [failed]"},
      {url("/stall"), "Could not fetch it: the download was cut off. [failed]"},
      {"https://" + silent_->Address() + "/programme.pdf", "Could not fetch it: it took too long. [failed]"},
      {"https://127.0.0.1:" + std::to_string(nobody) + "/programme.pdf",
       "Could not fetch it: no connection — check Wi-Fi. [failed]"},
      {url("/loop"), "Could not fetch it: no connection — check Wi-Fi. [failed]"},
  };
  for (const auto& c : cases) {
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(fetch(c.link), c.text) << c.link;
    // Nothing outlives the budget by much, however the server behaves.
    EXPECT_LT(std::chrono::steady_clock::now() - start, kBudget + 5s) << c.link;
  }
  // An address the client cannot ask for is refused in its own words, before any connection.
  std::string ftp = fetch("ftp://127.0.0.1/programme.pdf");
  EXPECT_TRUE(ftp.starts_with("Could not fetch it: ")) << ftp;
  EXPECT_NE(ftp.find("only http and https"), std::string::npos) << ftp;

  EXPECT_TRUE(documentFiles().empty());
  absl::MutexLock lock(&a->mu);
  EXPECT_TRUE(a->st.Boxes[boxKey("me@example.com", "")].Msgs[0].Saved.empty());
}

}  // namespace
}  // namespace app
