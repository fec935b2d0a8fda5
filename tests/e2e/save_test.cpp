// Saving in the real program: a cached message with an attached PDF is opened, SAVE... leads to
// the save screen, and the message and its attachment land in the library's "Penwick" folder.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>

#include "e2e/harness.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;

const std::string kAttached = "%PDF-1.4\n% the minutes of the meeting\n%%EOF\n";

// A fresh cache of one account whose inbox holds one long message with an attached PDF.
void writeCache(const std::string& dir) {
  fs::create_directories(dir + "/files");
  fs::create_directories(dir + "/library");
  std::ofstream(dir + "/files/minutes.pdf") << kAttached;
  std::string blocks;
  for (int i = 0; i < 25; i++)
    blocks += std::string(i ? "," : "") + R"({"Text":"Paragraph )" + std::to_string(i) +
              R"( of the minutes, long enough to take two lines of the column on every tablet."})";
  const std::string updated = isoTimeAgo(60);
  std::ofstream(dir + "/mail.json")
      << R"({"Boxes":{"me@example.org\u0000INBOX":{"Msgs":[{"UID":5,"From":"Ann","Addr":"ann@example.org",)"
      << R"("Subject":"Minutes of Tuesday","Date":"2026-03-03T09:12:00Z","Blocks":[)" << blocks
      << R"(],"Files":[{"Name":"minutes.pdf","Path":")" << dir << R"(/files/minutes.pdf"}],)"
      << R"("Replied":"0001-01-01T00:00:00Z","HasBody":true}],"Validity":9}},"Current":{},"Labels":{},)"
      << R"("Updated":")" << updated << R"(","Version":5})";
  // A port nobody listens on: the cache is fresh, so nothing should connect anyway.
  std::ofstream(dir + "/accounts.txt") << "Home | 127.0.0.1:9 | me@example.org | secret\n";
}

// The library's entries by visible name: type, parent and the PDF's bytes.
struct entry {
  std::string id, type, parent, pdf;
};

std::string field(const std::string& json, const std::string& key) {
  size_t at = json.find("\"" + key + "\": \"");
  if (at == std::string::npos) return "";
  at += key.size() + 5;
  return json.substr(at, json.find('"', at) - at);
}

std::map<std::string, entry> library(const std::string& dir) {
  std::map<std::string, entry> out;
  for (const auto& f : fs::directory_iterator(dir)) {
    std::string name = f.path().filename().string();
    if (!name.ends_with(".metadata")) continue;
    std::string id = name.substr(0, name.size() - 9), json = readAll(f.path().string());
    out[field(json, "visibleName")] = {id, field(json, "type"), field(json, "parent"),
                                       readAll(dir + "/" + id + ".pdf")};
  }
  return out;
}

// Waits until the library holds n entries.
std::map<std::string, entry> waitFor(const std::string& dir, size_t n) {
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  auto lib = library(dir);
  while (lib.size() < n && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    lib = library(dir);
  }
  return lib;
}

TEST(Save, MessageAndItsAttachedPDFIntoTheLibrary) {
  Rig rig;
  writeCache(rig.dir);
  const std::string lib = rig.dir + "/library";
  ASSERT_TRUE(rig.startSimulator());
  rig.startProgram({"-library", lib});
  ASSERT_EQ(rig.cmd("wait-connect"), "ok");
  ASSERT_TRUE(rig.cmd("wait-update").starts_with("ok"));
  auto step = [&](const std::string& command) {
    ASSERT_EQ(rig.cmd(command), "ok") << command;
    ASSERT_TRUE(rig.cmd("wait-update").starts_with("ok")) << command;
  };

  step("tap 700 480");   // the message
  step("tap 1450 107");  // SAVE..., at the top right of the article
  // The save screen: its rows start under the rule, 190 px each; the message first.
  auto p = rig.frame();
  ASSERT_TRUE(p);
  EXPECT_LT(p->at(p->w / 2, 185), 60);  // the rule under BACK and the title
  step("tap 700 345");
  auto saved = waitFor(lib, 2);  // the folder and the message
  ASSERT_TRUE(saved.contains("Minutes of Tuesday")) << rig.stderrText();
  step("tap 700 535");  // the attached PDF
  saved = waitFor(lib, 3);
  ASSERT_TRUE(saved.contains("minutes"));

  ASSERT_TRUE(saved.contains("Penwick"));
  const entry& folder = saved["Penwick"];
  EXPECT_EQ(folder.type, "CollectionType");
  EXPECT_EQ(folder.parent, "");
  for (const char* name : {"Minutes of Tuesday", "minutes"}) {
    EXPECT_EQ(saved[name].type, "DocumentType") << name;
    EXPECT_EQ(saved[name].parent, folder.id) << name;
  }
  EXPECT_EQ(saved["minutes"].pdf, kAttached);
  EXPECT_TRUE(saved["Minutes of Tuesday"].pdf.starts_with("%PDF-1.4\n"));
  EXPECT_TRUE(saved["Minutes of Tuesday"].pdf.ends_with("%%EOF\n"));

  // BACK twice (to the message, to the inbox), then EXIT: the marks are kept with the message.
  step("tap 200 100");
  step("tap 200 100");
  ASSERT_EQ(rig.cmd("tap 1130 127"), "ok");
  EXPECT_EQ(rig.exitStatus(), 0);
  std::string cache = readAll(rig.dir + "/mail.json");
  EXPECT_NE(cache.find(R"("Saved":{"email":true,"minutes.pdf":true})"), std::string::npos) << cache.substr(0, 400);
}

}  // namespace
}  // namespace e2e
