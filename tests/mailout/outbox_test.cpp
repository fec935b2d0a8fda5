// The outbox against a real SMTP server (aiosmtpd): a reply kept while the server is away is sent
// exactly once when it is back, whatever happens in between (a restart, two senders at once, the
// program killed mid-dialogue), and a refusal for good stays with the server's words.
#include "mailout/outbox.h"

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <thread>

#include "absl/time/clock.h"
#include "base/files.h"
#include "mailout/mailout.h"
#include "testing/smtp.h"

namespace mailout {
namespace {

using namespace std::chrono_literals;

// A reply as the reply flow keeps it: built once, then only its bytes travel.
std::pair<Kept, std::string> built(const std::string& to, const std::string& body) {
  Message m{.From = testkit::kSMTPUser, .To = to, .Subject = "Re: plans", .Body = body};
  std::string bytes = Build(m, absl::Now(), absl::UTCTimeZone());
  std::string id;
  size_t at = bytes.find("Message-ID: ");
  id = bytes.substr(at + 12, bytes.find("\r\n", at) - at - 12);
  return {Kept{.Account = m.From, .From = m.From, .To = m.To, .MessageID = id, .Box = "box",
               .Validity = 7, .UID = 42, .Made = absl::Now()},
          bytes};
}

// How many messages the server holds with this Message-ID.
size_t copies(const testkit::SMTPServer& s, const std::string& messageID) {
  size_t n = 0;
  for (const auto& r : s.Messages()) n += r.data.find("Message-ID: " + messageID) != std::string::npos;
  return n;
}

// Sends to address with TLS from the first byte; the server's folder plays the Sent mailbox of a
// provider that keeps a copy of what it sends.
// patience: how long a message handed over just before a kill may take to land.
Courier courier(const std::string& address, const testkit::SMTPServer* sent,
                const net::RootPool& roots, std::chrono::milliseconds patience = 0ms) {
  return Courier{
      .Send =
          [address, &roots](const Kept& k, std::string_view bytes, bool* handedOver) {
            return Deliver(base::Context::Background(), {address, Security::TLS},
                           {testkit::kSMTPUser, testkit::kSMTPPassword}, roots,
                           Outgoing{k.From, k.To, bytes, k.Cc}, handedOver);
          },
      .InSent = [sent, patience](const Kept& k) -> base::Result<bool> {
        if (!sent) return base::Fail("no connection");
        const auto end = std::chrono::steady_clock::now() + patience;
        for (;;) {
          if (copies(*sent, k.MessageID) > 0) return true;
          if (std::chrono::steady_clock::now() >= end) return false;
          std::this_thread::sleep_for(20ms);
        }
      },
  };
}

class OutboxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    server_ = std::make_unique<testkit::SMTPServer>();
    ASSERT_EQ(server_->Failure(), "");
  }
  testkit::TempDir dir_;
  std::string folder_ = dir_.File("outbox");
  std::unique_ptr<testkit::SMTPServer> server_;
};

TEST_F(OutboxTest, AReplyKeptWhileTheServerIsAwayIsSentOnceWhenItIsBack) {
  auto [k, bytes] = built("ann@example.net", "See you then.\n");
  k.Cc = {"bo@example.net", "cy@example.net"};  // a reply to all: the whole envelope is kept
  {
    Outbox box(folder_);
    auto put = box.Put(k, bytes);
    ASSERT_TRUE(put) << put.error().text;
    // Nothing listens here: the reply waits.
    const std::string away = "127.0.0.1:" + std::to_string(testkit::FreePort());
    auto out = Flush(box, courier(away, nullptr, server_->Roots()));
    ASSERT_EQ(out.size(), 1u);
    EXPECT_FALSE(out[0].Sent);
    EXPECT_EQ(out[0].Reply.State, Stage::Waiting);
  }
  // The kept files are the owner's alone, and the bytes are those built.
  for (const auto& e : std::filesystem::directory_iterator(folder_)) {
    if (e.path().filename() == ".sending") continue;
    struct stat st {};
    ASSERT_EQ(stat(e.path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u) << e.path();
  }

  Outbox restarted(folder_);  // as after the program's restart
  auto kept = restarted.List();
  ASSERT_TRUE(kept && kept->size() == 1u);
  EXPECT_EQ(*restarted.Bytes((*kept)[0]), bytes);
  EXPECT_EQ((*kept)[0].Cc, k.Cc);
  auto out = Flush(restarted, courier(server_->Address(), server_.get(), server_->Roots()));
  ASSERT_EQ(out.size(), 1u);
  EXPECT_TRUE(out[0].Sent) << (out[0].Err ? out[0].Err->text : "");
  EXPECT_EQ(out[0].Reply.UID, 42u);
  EXPECT_TRUE(Flush(restarted, courier(server_->Address(), server_.get(), server_->Roots())).empty());
  ASSERT_TRUE(server_->WaitForMessages(1));
  ASSERT_EQ(server_->Messages().size(), 1u);
  EXPECT_EQ(server_->Messages()[0].data, bytes);
  EXPECT_EQ(server_->Messages()[0].to,
            (std::vector<std::string>{"ann@example.net", "bo@example.net", "cy@example.net"}));
}

// An entry written before replies had more than one recipient has no "cc"; it still lists, and
// one whose list is not a list of addresses is skipped rather than sent to fewer people.
TEST_F(OutboxTest, EntriesWithoutACcListStillRead) {
  ASSERT_EQ(std::filesystem::create_directory(folder_), true);
  const std::string entry =
      R"({"account":"a@x","from":"a@x","to":"b@x","messageID":"<m@x>","box":"k","validity":1,)"
      R"("uid":2,"made":1700000000,"state":"waiting","refusal":"")";
  for (const auto& [id, tail] : {std::pair{"1-old", "}"}, {"2-bad", R"(,"cc":"c@x"})"}}) {
    ASSERT_TRUE(base::WriteFileWhole(folder_ + "/" + id + ".eml", "x", 0600));
    ASSERT_TRUE(base::WriteFileWhole(folder_ + "/" + id + ".json", entry + tail, 0600));
  }
  auto kept = Outbox(folder_).List();
  ASSERT_TRUE(kept);
  ASSERT_EQ(kept->size(), 1u);
  EXPECT_EQ((*kept)[0].ID, "1-old");
  EXPECT_EQ((*kept)[0].To, "b@x");
  EXPECT_TRUE((*kept)[0].Cc.empty());
}

TEST_F(OutboxTest, ARefusalForGoodKeepsTheReplyWithTheServersWords) {
  auto [k, bytes] = built("refused@example.net", "Hello.\n");
  Outbox box(folder_);
  ASSERT_TRUE(box.Put(k, bytes));
  auto out = Flush(box, courier(server_->Address(), server_.get(), server_->Roots()));
  ASSERT_EQ(out.size(), 1u);
  EXPECT_FALSE(out[0].Sent);
  auto kept = box.List();
  ASSERT_TRUE(kept && kept->size() == 1u);
  EXPECT_EQ((*kept)[0].State, Stage::Refused);
  EXPECT_NE((*kept)[0].Refusal.find("550 5.1.1"), std::string::npos) << (*kept)[0].Refusal;
  // It is not tried again by itself.
  EXPECT_TRUE(Flush(box, courier(server_->Address(), server_.get(), server_->Roots())).empty());
  EXPECT_TRUE(server_->Messages().empty());
}

TEST_F(OutboxTest, AReplyMarkedAsBeingSentIsLookedForInSentFirst) {
  struct Case {
    bool inSent;
    size_t wantCopies;
  } cases[] = {{true, 1}, {false, 1}};
  for (const Case& c : cases) {
    testkit::SMTPServer server;
    ASSERT_EQ(server.Failure(), "");
    auto [k, bytes] = built("ann@example.net", c.inSent ? "already there\n" : "never left\n");
    Outbox box(dir_.File(c.inSent ? "a" : "b"));
    Kept put = *box.Put(k, bytes);
    if (c.inSent) {
      // It reached the server before the program died.
      ASSERT_TRUE(Deliver(base::Context::Background(), {server.Address(), Security::TLS},
                          {testkit::kSMTPUser, testkit::kSMTPPassword}, server.Roots(),
                          Outgoing{put.From, put.To, bytes}));
    }
    put.State = Stage::Sending;
    ASSERT_TRUE(box.Mark(put));
    auto out = Flush(box, courier(server.Address(), &server, server.Roots()));
    ASSERT_EQ(out.size(), 1u);
    EXPECT_TRUE(out[0].Sent) << c.inSent;
    ASSERT_TRUE(server.WaitForMessages(1));
    EXPECT_EQ(copies(server, put.MessageID), c.wantCopies) << c.inSent;
    EXPECT_TRUE(box.List()->empty());
  }
}

TEST_F(OutboxTest, TwoSendersAtOnceSendEachReplyOnce) {
  Outbox box(folder_);
  std::vector<std::string> ids;
  for (int i = 0; i < 3; ++i) {
    auto [k, bytes] = built("ann@example.net", "reply " + std::to_string(i) + "\n");
    ids.push_back(k.MessageID);
    ASSERT_TRUE(box.Put(k, bytes));
  }
  auto c = courier(server_->Address(), server_.get(), server_->Roots());
  std::thread other([&] {
    Outbox same(folder_);  // another object on the folder, as a second check would have
    (void)Flush(same, c);
  });
  (void)Flush(box, c);
  other.join();
  (void)Flush(box, c);  // whatever the one that lost the race left
  ASSERT_TRUE(server_->WaitForMessages(3));
  std::this_thread::sleep_for(200ms);
  for (const std::string& id : ids) EXPECT_EQ(copies(*server_, id), 1u) << id;
  EXPECT_TRUE(box.List()->empty());
}

// A sender killed at a random moment never loses a reply nor leaves a broken entry: what remains
// is sent by the next one, and a reply that reached the server before the kill is found in Sent.
TEST_F(OutboxTest, AKillAtAnyMomentLosesNothingAndBreaksNoFile) {
  std::mt19937 rnd(12345);
  std::vector<std::string> ids;
  for (int round = 0; round < 12; ++round) {
    Outbox box(folder_);
    auto [k, bytes] = built("ann@example.net", "round " + std::to_string(round) + "\n");
    ids.push_back(k.MessageID);
    ASSERT_TRUE(box.Put(k, bytes));
    const auto c = courier(server_->Address(), server_.get(), server_->Roots(), 3000ms);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      Outbox child(folder_);
      (void)Flush(child, c);
      _exit(0);
    }
    std::this_thread::sleep_for(std::chrono::microseconds(rnd() % 60000));
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);

    // Every entry left is whole.
    for (const auto& e : std::filesystem::directory_iterator(folder_)) {
      if (e.path().extension() != ".json") continue;
      auto text = base::ReadFile(e.path().string(), 1 << 16);
      ASSERT_TRUE(text);
      EXPECT_TRUE(text->ends_with("}\n")) << *text;
    }
    auto kept = box.List();
    ASSERT_TRUE(kept);
    for (const Kept& left : *kept) EXPECT_NE(left.State, Stage::Refused);
    (void)Flush(box, c);
    ASSERT_TRUE(box.List()->empty()) << "round " << round;
  }
  ASSERT_TRUE(server_->WaitForMessages(ids.size()));
  for (const std::string& id : ids) EXPECT_EQ(copies(*server_, id), 1u) << id;
}

}  // namespace
}  // namespace mailout
