// The display-server client against the protocol's server side on a private socket.
#include "qtfb/qtfb.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <thread>

#include "qtfb/server.h"

namespace qtfb {
namespace {

using namespace std::chrono_literals;

// Builds a socket path from the pid and a random number, so parallel test processes and successive
// servers in one process get separate sockets.
std::string tempSocket() {
  static std::mt19937 rng(std::random_device{}());
  return "/tmp/penwick_qtfb_test_" + std::to_string(getpid()) + "_" + std::to_string(rng()) +
         ".sock";
}

// rng() % 1000000000 runs from 0 to 999999999, so keys lie between 100000 and 1000099999 and fit
// in 32 bits.
uint32_t randomKey() {
  static std::mt19937 rng(std::random_device{}());
  return 100000 + rng() % 1000000000;
}

// Counts the entries of /proc/self/fd, which include "." and ".." and the descriptor this listing
// holds open. The same overhead is in every count, so comparing two counts reveals leaked
// descriptors.
int openFiles() {
  int n = 0;
  DIR* d = opendir("/proc/self/fd");
  while (readdir(d)) n++;
  closedir(d);
  return n;
}

// A started server and the client connected to it. The client is null when Connect failed, so
// tests check it before use.
struct Pair {
  std::unique_ptr<Server> server;
  std::unique_ptr<Client> client;
};

// Starts a server on a fresh path and connects a client with the given pixel format code. Failures
// are only recorded with EXPECT, so callers still get a Pair and must check the client.
Pair connectPair(int format = 3, ServerOptions opt = {}) {
  opt.path = tempSocket();
  auto s = Server::Start(opt);
  EXPECT_TRUE(s.has_value());
  auto c = Client::Connect(randomKey(), format, opt.path);
  EXPECT_TRUE(c.has_value()) << (c ? "" : c.error().text);
  Pair p{std::move(*s), c ? std::move(*c) : nullptr};
  return p;
}

// Only plain decimal values within 0..4294967295 are taken as they are. An overflowing, negative,
// non-numeric, trailing-junk, empty or unset value all give the same fallback key.
TEST(KeyFromEnv, ParsesOnlyUnsigned32BitNumbers) {
  struct Case {
    const char* value;
    uint32_t want;
  } cases[] = {
      {"12", 12},
      {"4294967295", 4294967295u},
      {"4294967296", 245209899},
      {"-1", 245209899},
      {"abc", 245209899},
      {"12abc", 245209899},
      {"", 245209899},
      {nullptr, 245209899},
  };
  for (const auto& c : cases) {
    if (c.value)
      setenv("QTFB_KEY", c.value, 1);
    else
      unsetenv("QTFB_KEY");
    EXPECT_EQ(KeyFromEnv(), c.want) << (c.value ? c.value : "(unset)");
  }
  // The variable is unset at the end so later tests run without it.
  unsetenv("QTFB_KEY");
}

TEST(Connect, MapsTheAnnouncedFrameBufferAndSendsRequestsInOrder) {
  auto [server, client] = connectPair(6);
  ASSERT_TRUE(client);
  // The mapping's size is format 6's panel, 954 by 1696, times 2. Width and Height are still
  // reported as 1620 by 2160.
  EXPECT_EQ(client->Shm.size(), 954u * 1696 * 2);
  EXPECT_EQ(client->Width, 1620);
  EXPECT_EQ(client->Height, 2160);
  ASSERT_TRUE(server->WaitConnected(5s));
  EXPECT_EQ(server->Format(), 6);

  // The mapping is shared: a byte the client writes appears in the server's frame.
  client->Shm[0] = 0xAB;
  EXPECT_EQ(server->Frame()[0], 0xAB);

  ASSERT_TRUE(client->SetRefreshMode(Refresh::Cleanest));
  ASSERT_TRUE(client->FullUpdate());
  // A negative y reaches the server unchanged. The four requests arrive in the order sent, with
  // Cleanest carried as mode 4.
  ASSERT_TRUE(client->PartialUpdate(10, -2, 300, 40));
  ASSERT_TRUE(client->RequestFullRefresh());
  ASSERT_TRUE(server->WaitRequests(4, 5s));
  auto r = server->Requests();
  ASSERT_EQ(r.size(), 4u);
  EXPECT_EQ(r[0].kind, kSetRefreshMode);
  EXPECT_EQ(r[0].mode, 4);
  EXPECT_EQ(r[1].kind, kUpdate);
  EXPECT_FALSE(r[1].partial);
  EXPECT_TRUE(r[2].partial);
  EXPECT_EQ(r[2].x, 10);
  EXPECT_EQ(r[2].y, -2);
  EXPECT_EQ(r[2].w, 300);
  EXPECT_EQ(r[2].h, 40);
  EXPECT_EQ(r[3].kind, kFullRefresh);
}

TEST(Connect, RequestLayoutsAreExact) {
  // Fields are little-endian 32-bit words. Offset 0 holds the request kind, and key 0x01020304
  // puts 0x04 at offset 4 and 0x01 at offset 7, with the format at offset 8.
  Request init = InitRequest(0x01020304, 6);
  EXPECT_EQ(init[0], 0);
  EXPECT_EQ(init[4], 0x04);
  EXPECT_EQ(init[7], 0x01);
  EXPECT_EQ(init[8], 6);
  // The word at offset 4 is 1 for a partial update. Height -1 fills bytes 20 to 23 with 0xFF.
  Request part = PartialUpdateRequest(1, 2, 3, -1);
  EXPECT_EQ(part[0], 1);
  EXPECT_EQ(part[4], 1);
  EXPECT_EQ(part[8], 1);
  EXPECT_EQ(part[12], 2);
  EXPECT_EQ(part[16], 3);
  EXPECT_EQ(part[20], 0xFF);
  EXPECT_EQ(part[23], 0xFF);
  // A full update is kind 1 with every other byte zero, so its partial word is 0.
  Request full = FullUpdateRequest();
  Request want{};
  want[0] = 1;
  EXPECT_EQ(full, want);
}

// The named modes keep the numbers users already give as options, and a number without a name
// (larger, or negative) still reaches the server unchanged.
TEST(Connect, RefreshModesTravelAsTheirNumbers) {
  struct Case {
    Refresh mode;
    int32_t wire;
  } cases[] = {{Refresh::Fastest, 0}, {Refresh::Faster, 1},   {Refresh::Fast, 2},
               {Refresh::Normal, 3},  {Refresh::Cleanest, 4}, {Refresh{7}, 7},
               {Refresh{-1}, -1}};
  // Each mode encodes as kSetRefreshMode at offset 0 and its number as a word at offset 4.
  // Decoding gives the number back, even for 7 and -1, which have no name.
  for (auto c : cases) {
    Request r = RefreshModeRequest(c.mode);
    Request want{};
    want[0] = kSetRefreshMode;
    put32(want, 4, static_cast<uint32_t>(c.wire));
    EXPECT_EQ(r, want) << c.wire;
    auto d = DecodeRequest(r);
    ASSERT_TRUE(d);
    EXPECT_EQ(d->mode, c.wire);
  }
}

// Each panel asks for its own code, and the server sizes the frame buffer from the code.
TEST(PixelFormats, CodesAndPanelsMatchBothWays) {
  struct Case {
    int code, width, height;
  } cases[] = {{3, 1620, 2160}, {6, 954, 1696}, {0, 1404, 1872}};
  for (auto c : cases) {
    auto byPanel = FormatForPanel(c.width, c.height);
    ASSERT_TRUE(byPanel) << c.code;
    EXPECT_EQ(byPanel->code, c.code);
    int w = 0, h = 0;
    ASSERT_TRUE(PanelSize(c.code, &w, &h)) << c.code;
    EXPECT_EQ(w, c.width);
    EXPECT_EQ(h, c.height);
  }
  // Code 5 is unknown, the panels are recognised upright only, and code 1 has no panel size.
  EXPECT_FALSE(FormatByCode(5));
  EXPECT_FALSE(FormatForPanel(2160, 1620));  // a panel is known held upright only
  int w = 0, h = 0;
  EXPECT_FALSE(PanelSize(1, &w, &h));
}

TEST(Connect, FailuresNameTheStepAndLeaveNothingOpen) {
  // Counted before any attempt. Both failed connects, plus destroying the server, must bring the
  // count back to this value.
  int before = openFiles();
  auto missing = Client::Connect(1, 3, "/tmp/penwick_no_such_server.sock");
  ASSERT_FALSE(missing);
  // The error names the step and the path, then the system's error text.
  EXPECT_EQ(missing.error().text, "connect /tmp/penwick_no_such_server.sock: No such file or directory");

  ServerOptions shortAnswer;
  shortAnswer.path = tempSocket();
  // The server answers the init request with only 31 bytes, and the client's error reports the
  // count it received.
  shortAnswer.initResponseBytes = 31;
  auto s = Server::Start(shortAnswer);
  ASSERT_TRUE(s);
  auto c = Client::Connect(randomKey(), 3, shortAnswer.path);
  ASSERT_FALSE(c);
  EXPECT_TRUE(c.error().text.starts_with("recv init response (n=31): ")) << c.error().text;
  // The server is destroyed first, so its own descriptors are not in the final count.
  s->reset();
  EXPECT_EQ(openFiles(), before);
}

TEST(Connect, RefusesAFrameBufferSmallerThanAnnounced) {
  // Mapping more than the file holds would turn writes past its end into SIGBUS.
  ServerOptions opt;
  opt.path = tempSocket();
  // The file holds 1000 bytes but the server announces 1 MiB. Connect must refuse at the mmap step
  // instead of mapping past the file.
  opt.shmSize = 1000;
  opt.announce = 1u << 20;
  auto s = Server::Start(opt);
  ASSERT_TRUE(s);
  auto c = Client::Connect(randomKey(), 3, opt.path);
  ASSERT_FALSE(c);
  EXPECT_TRUE(c.error().text.starts_with("mmap: ")) << c.error().text;

  auto unknown = Client::Connect(randomKey(), 42, opt.path);  // the server hangs up
  ASSERT_FALSE(unknown);
  EXPECT_TRUE(unknown.error().text.starts_with("recv init response (n=0): "))
      << unknown.error().text;
}

TEST(Reader, QueuesKeepTheirLimits) {
  auto [server, client] = connectPair();
  ASSERT_TRUE(client);
  ASSERT_TRUE(server->WaitConnected(5s));
  // 65 events offered to a 64-slot queue. The first 64 are kept in order and the last is dropped.
  for (int i = 0; i < 65; i++) ASSERT_TRUE(server->SendInput({16, 1, i, 2 * i, 0}));
  // Of six valid rotations only the last four survive, so a full rotation queue drops its oldest
  // entry.
  for (int r : {0, 1, 2, 3, 1, 2}) ASSERT_TRUE(server->SendRotation(r));
  // Rotations that fail their tests are ignored.
  ASSERT_TRUE(server->Send(RotationMessage(4)));
  ASSERT_TRUE(server->Send(RotationMessage(1, 7)));
  Message other{};
  other[0] = 9;
  ASSERT_TRUE(server->Send(other));
  // Terminate is sent last, so once Terminated closes, every earlier message has been handled and
  // the queues can be checked.
  ASSERT_TRUE(server->Send(TerminateMessage()));
  ASSERT_TRUE(client->Terminated.Wait(5s));

  ASSERT_EQ(client->Input.Size(), 64u);
  for (int i = 0; i < 64; i++) {
    auto ev = client->Input.TryPop();
    ASSERT_TRUE(ev);
    EXPECT_EQ(*ev, (InputEvent{16, 1, i, 2 * i, 0}));
  }
  std::vector<int> rotations;
  while (auto r = client->Rotation.TryPop()) rotations.push_back(*r);
  EXPECT_EQ(rotations, (std::vector<int>{2, 3, 1, 2}));
}

// A key's hold is timed from its events: each carries the moment it arrived, so a loop that takes
// the events late (busy drawing the key press) still sees the touch and its release close together.
TEST(Reader, EventsCarryTheMomentTheyArrivedNotTheMomentTheyAreTaken) {
  auto [server, client] = connectPair();
  ASSERT_TRUE(client);
  ASSERT_TRUE(server->WaitConnected(5s));
  const auto sent = std::chrono::steady_clock::now();
  ASSERT_TRUE(server->SendInput({kTouchDown, 1, 10, 20, 0}));
  ASSERT_TRUE(server->SendInput({kTouchUp, 1, 10, 20, 0}));
  // The loop waits up to about 500 ms for both events to be queued; the sleep then stands for a
  // busy loop. The timestamps must come from arrival: the release is at least 600 ms before taken,
  // and within 400 ms of the touch.
  for (int i = 0; i < 500 && client->Input.Size() < 2; i++) std::this_thread::sleep_for(1ms);
  std::this_thread::sleep_for(700ms);  // the loop is busy
  const auto taken = std::chrono::steady_clock::now();
  auto down = client->Input.TryPop(), up = client->Input.TryPop();
  ASSERT_TRUE(down && up);
  EXPECT_GE(down->At, sent);
  EXPECT_LE(up->At, taken - 600ms);
  EXPECT_LE(up->At - down->At, 400ms);
}

// Shorthand for pen events; the merging tests compare whole events for equality.
InputEvent pen(int32_t type, int x, int y) { return {type, 2, x, y, 0}; }

// A stroke drawn while the input loop is busy: a pen-down, 129 moves along an L and a pen-up,
// sent at once as the simulator's page once did. All of it fits, merged, in the queue: both ends
// and the corner of the L are kept, and every move kept lies on the L, in order.
TEST(Reader, AStrokeThatOverflowsTheQueueIsMergedNotCut) {
  auto [server, client] = connectPair();
  ASSERT_TRUE(client);
  ASSERT_TRUE(server->WaitConnected(5s));
  // 1 down, 64 moves down to y 420, 65 moves right and 1 up give 131 events. The corner (100, 420)
  // is the 64th move, since 100 + 5 * 64 = 420.
  std::vector<InputEvent> sent = {pen(kPenDown, 100, 100)};
  for (int i = 1; i <= 64; i++) sent.push_back(pen(kPenMove, 100, 100 + 5 * i));
  for (int i = 1; i <= 65; i++) sent.push_back(pen(kPenMove, 100 + 5 * i, 420));
  sent.push_back(pen(kPenUp, 425, 420));
  for (const InputEvent& ev : sent) ASSERT_TRUE(server->SendInput(ev));
  ASSERT_TRUE(server->Send(TerminateMessage()));
  ASSERT_TRUE(client->Terminated.Wait(5s));

  std::vector<InputEvent> got;
  while (auto ev = client->Input.TryPop()) got.push_back(*ev);
  ASSERT_LE(got.size(), kInputCapacity);
  ASSERT_GE(got.size(), 3u);
  EXPECT_EQ(got.front(), sent.front());
  EXPECT_EQ(got.back(), sent.back());
  // The last move sent, at x 100 + 5 * 65 = 425, must survive just before the pen-up.
  EXPECT_EQ(got[got.size() - 2], sent[sent.size() - 2]);  // the stroke's last leg
  EXPECT_NE(std::find(got.begin(), got.end(), pen(kPenMove, 100, 420)), got.end());
  // Each kept event is searched for only after the previous match, which proves the kept events
  // are a subsequence of those sent.
  auto at = sent.begin();
  for (const InputEvent& ev : got) {
    at = std::find(at, sent.end(), ev);
    ASSERT_NE(at, sent.end()) << "moved or out of order: " << ev.X << "," << ev.Y;
  }
}

// What a full queue (here of capacity 4) does with one more event.
TEST(Reader, AFullQueueMergesPenMovesAndKeepsPenEnds) {
  const InputEvent touch{kTouchDown, 1, 5, 5, 0};
  struct Case {
    const char* name;
    std::vector<InputEvent> waiting;
    InputEvent next;
    std::vector<InputEvent> want;
  } cases[] = {
      {"the straightest move goes",
       {pen(kPenDown, 0, 0), pen(kPenMove, 10, 0), pen(kPenMove, 20, 0), pen(kPenMove, 30, 10)},
       pen(kPenMove, 40, 30),
       {pen(kPenDown, 0, 0), pen(kPenMove, 20, 0), pen(kPenMove, 30, 10), pen(kPenMove, 40, 30)}},
      {"a touch is dropped when no move can merge",
       {touch, touch, touch, touch}, touch, {touch, touch, touch, touch}},
      {"a touch takes the place of a merged move",
       {pen(kPenDown, 0, 0), pen(kPenMove, 10, 0), pen(kPenMove, 20, 0), pen(kPenMove, 30, 0)},
       touch,
       {pen(kPenDown, 0, 0), pen(kPenMove, 20, 0), pen(kPenMove, 30, 0), touch}},
      {"a pen-up goes beyond the capacity; the move before it stays",
       {touch, touch, pen(kPenDown, 0, 0), pen(kPenMove, 10, 0)}, pen(kPenUp, 10, 0),
       {touch, touch, pen(kPenDown, 0, 0), pen(kPenMove, 10, 0), pen(kPenUp, 10, 0)}},
      {"a pen-down likewise", {touch, touch, touch, touch}, pen(kPenDown, 1, 1),
       {touch, touch, touch, touch, pen(kPenDown, 1, 1)}},
      {"a move is never merged across a lift",
       {pen(kPenDown, 0, 0), pen(kPenMove, 0, 10), pen(kPenUp, 0, 10), pen(kPenMove, 0, 20)},
       pen(kPenMove, 0, 30),
       {pen(kPenDown, 0, 0), pen(kPenMove, 0, 10), pen(kPenUp, 0, 10), pen(kPenMove, 0, 20),
        pen(kPenMove, 0, 30)}},
  };
  // Each case fills a 4-slot queue through AdmitInput, offers one more event and drains the queue.
  // In the first case (10,0) lies on the line from (0,0) to (20,0), so it is the move removed.
  for (const Case& c : cases) {
    Queue<InputEvent> q(4);
    for (const InputEvent& ev : c.waiting) q.OfferWith(ev, AdmitInput);
    q.OfferWith(c.next, AdmitInput);
    std::vector<InputEvent> got;
    while (auto ev = q.TryPop()) got.push_back(*ev);
    EXPECT_EQ(got, c.want) << c.name;
  }

  // Only a runaway server reaches the ceiling: beyond it even pen events are dropped.
  Queue<InputEvent> q(4);
  // Pen-ups keep growing the queue past its capacity of 4 until kInputCeiling, and further ones
  // are dropped.
  for (size_t i = 0; i < kInputCeiling + 10; i++) q.OfferWith(pen(kPenUp, 0, 0), AdmitInput);
  EXPECT_EQ(q.Size(), kInputCeiling);
  size_t popped = 0;
  while (waitReadable(q.Fd(), 0ms) && q.TryPop()) popped++;
  EXPECT_EQ(popped, kInputCeiling);  // the descriptor counted every event beyond the capacity
}

// With capacity 2, a third Offer is refused, and OfferNewest drops the oldest item (1) to add 4,
// so the pops give 2 then 4. The descriptor polls readable only while an item waits, and a timed
// Pop on an empty queue returns nullopt.
TEST(Reader, QueueDescriptorsPollReadableWhileItemsWait) {
  Queue<int> q(2);
  EXPECT_FALSE(waitReadable(q.Fd(), 0ms));
  EXPECT_TRUE(q.Offer(1));
  EXPECT_TRUE(q.Offer(2));
  EXPECT_FALSE(q.Offer(3));
  q.OfferNewest(4);
  EXPECT_EQ(q.TryPop(), 2);
  EXPECT_TRUE(waitReadable(q.Fd(), 0ms));
  EXPECT_EQ(q.TryPop(), 4);
  EXPECT_FALSE(waitReadable(q.Fd(), 0ms));
  EXPECT_EQ(q.Pop(10ms), std::nullopt);
}

// When the server hangs up, the client closes Terminated. Its descriptor then polls readable, so
// an event loop can wait on it.
TEST(Reader, ServerHangingUpClosesTerminated) {
  auto [server, client] = connectPair();
  ASSERT_TRUE(client);
  ASSERT_TRUE(server->WaitConnected(5s));
  EXPECT_FALSE(client->Terminated.Closed());
  server->CloseConnection();
  EXPECT_TRUE(client->Terminated.Wait(5s));
  EXPECT_TRUE(waitReadable(client->Terminated.Fd(), 0ms));
}

}  // namespace
}  // namespace qtfb
