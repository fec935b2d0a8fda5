// Web pictures of designed mail, downloaded from a real HTTPS server on loopback through the
// program's HTTP client: what is stored, and everything that is not.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/app.h"
#include "base/files.h"
#include "harness.h"
#include "net/http.h"
#include "pdfout/jpeg.h"
#include "store/codec.h"
#include "store/folder.h"
#include "testing/https.h"
#include "testing/servers.h"
#include "ui/ui.h"

namespace app {
namespace {

using namespace std::chrono_literals;

class WebPictures : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new testkit::TempDir();
    std::filesystem::create_directories(dir_->File("www"));
    auto put = [](const std::string& name, int w, int h) {
      std::string jpeg;
      ASSERT_TRUE(pdfout::encodeJPEG(base::Image::Filled(w, h, {10, 120, 40, 255}), 80, jpeg));
      ASSERT_TRUE(base::WriteFileWhole(dir_->File("www/" + name), jpeg, 0644));
    };
    put("photo.jpg", 640, 480);
    put("tiny.jpg", 120, 90);
    server_ = new testkit::HTTPSServer(dir_->File("www"));
    ASSERT_EQ(server_->Failure(), "");
    roots_ = new net::RootPool();
    roots_->AddPEM(server_->CA().CertPEM());
  }
  static void TearDownTestSuite() {
    delete server_;
    delete roots_;
    delete dir_;
  }
  void SetUp() override {
    ui::SetupRot(ui::PaperPro, 0);
    Config cfg = testConfig(data.Path());
    cfg.WebImages = true;
    auto client = std::make_shared<net::Client>(net::ClientOptions{.timeout = 25s, .roots = roots_});
    cfg.Pictures = [client](const base::Context& ctx, const std::string& url,
                            const std::vector<httpHeader>& headers, size_t limit) -> base::Result<httpReply> {
      net::Response r = PW_TRY(client->Get(ctx, url, headers, limit));
      return httpReply{r.status, std::move(r.body)};
    };
    a = New(nullptr, cfg);
  }
  static std::string url(const std::string& path) {
    return server_->URL(path);
  }

  testkit::TempDir data;
  std::unique_ptr<App> a;
  static inline testkit::TempDir* dir_;
  static inline net::RootPool* roots_;
  static inline testkit::HTTPSServer* server_;
};

TEST_F(WebPictures, DownloadTakesOnlyPicturesOfASensibleSize) {
  base::Context bg = base::Context::Background();
  auto photo = a->download(bg, url("/files/photo.jpg"));
  ASSERT_TRUE(photo);
  EXPECT_EQ(store::decodePicture(bg, *photo, 0, 0)->width, 640);
  EXPECT_TRUE(a->download(bg, url("/redirect?to=/files/photo.jpg")));
  struct Case {
    const char* what;
    std::string path;
  };
  const Case refused[] = {
      {"404", "/files/missing.jpg"},
      {"error status with a body", "/status/500"},
      {"not a picture", "/hello"},
      {"too small: a tracker", "/files/tiny.jpg"},
      {"over 10 MiB", "/big?n=10485761"},
  };
  for (const auto& c : refused) EXPECT_FALSE(a->download(bg, url(c.path))) << c.what;

  // A server that stalls is given up within the caller's time.
  auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(a->download(bg.WithTimeout(1s), url("/stall")));
  EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
}

// A mail chooses where its web pictures come from: the program's own client never goes to this
// machine or its local network, however the address is written, while linked PDFs, which the
// user chooses, still may.
TEST_F(WebPictures, TheProgramsClientRefusesThisMachine) {
  // The program's clients trust the roots installed for the process: here the test CA.
  net::SetDefaultRoots([]() -> const net::RootPool& { return *roots_; });
  Config cfg = testConfig(data.Path());
  cfg.WebImages = true;
  auto program = New(nullptr, cfg);
  base::Context bg = base::Context::Background();
  for (const std::string& at :
       {url("/files/photo.jpg"), server_->URL("/files/photo.jpg", "localhost")}) {
    EXPECT_FALSE(program->download(bg, at)) << at;
    auto refused = program->cfg.Pictures(bg, at, {}, 1 << 20);
    ASSERT_FALSE(refused) << at;
    EXPECT_TRUE(refused.error().text.ends_with("is not an address this connection may reach"))
        << refused.error().text;
  }
  auto pdf = program->cfg.HTTP(bg, url("/pdf"), {}, 1 << 20);
  ASSERT_TRUE(pdf) << pdf.error().text;
  EXPECT_EQ(pdf->Status, 200);
}

TEST_F(WebPictures, MessageShowsWebPicturesOnlyWhenAllowedAndFound) {
  mailmsg::Parsed p;
  p.Blocks = {{false, "", "Top"},
              {false, url("/files/photo.jpg"), "Photo"},
              {false, url("/status/404"), "Gone"},
              {false, "", "Bottom"}};
  std::vector<std::string> attach;
  mailmsg::Parsed again = p;  // pictures2 takes the text blocks out of the message it is given
  auto blocks = a->pictures2(base::Context::Background(), "k", attach, p, 1360);
  ASSERT_EQ(blocks.size(), 3u);
  EXPECT_EQ(blocks[1].Image, store::imgPath(a->cfg.DataDir, "k|web|1"));
  EXPECT_EQ(blocks[1].Text, "Photo");
  EXPECT_TRUE(std::filesystem::exists(blocks[1].Image));

  a->webImages = false;  // the setting in force
  blocks = a->pictures2(base::Context::Background(), "k2", attach, again, 1360);
  EXPECT_EQ(blocks.size(), 2u);
  EXPECT_FALSE(std::filesystem::exists(store::imgPath(a->cfg.DataDir, "k2|web|1")));
  EXPECT_TRUE(attach.empty());
}

}  // namespace
}  // namespace app
