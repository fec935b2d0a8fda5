/*
 * Tests for base::Context: a cancel reaches descendants and their callbacks but never the parent,
 * a deadline is the earliest one in the chain, and a callback removed before the cancel never
 * runs.
 */
#include "base/context.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace base {
namespace {

TEST(Context, CancelReachesChildrenAndCallbacks) {
  Context root = Context::Background();
  Context child = root.WithCancel();
  Context grandchild = child.WithTimeout(std::chrono::hours(1));
  int calls = 0;
  grandchild.OnCancel([&] { ++calls; });
  EXPECT_FALSE(grandchild.Done());
  child.Cancel();
  EXPECT_TRUE(grandchild.Cancelled());
  EXPECT_EQ(calls, 1);
  EXPECT_FALSE(root.Done());
  ASSERT_TRUE(grandchild.Err().has_value());
  EXPECT_EQ(grandchild.Err()->kind, ErrorKind::Cancelled);
  // Registering on a cancelled context runs at once; a second cancel runs nothing again.
  grandchild.OnCancel([&] { ++calls; });
  child.Cancel();
  EXPECT_EQ(calls, 2);
  // A child of a cancelled context starts cancelled.
  EXPECT_TRUE(child.WithCancel().Cancelled());
}

TEST(Context, DeadlineIsTheEarliestInTheChain) {
  Context root = Context::Background();
  Context near = root.WithTimeout(std::chrono::milliseconds(1));
  // The one-hour timeout cannot push back the 1 ms deadline inherited from near.
  Context far = near.WithTimeout(std::chrono::hours(1));
  EXPECT_EQ(far.Deadline(), near.Deadline());
  // Sleep returns true when cut short: the inherited 1 ms deadline ends this 5 s sleep, and the
  // error carries the timeout's text.
  EXPECT_TRUE(far.Sleep(std::chrono::seconds(5)));
  ASSERT_TRUE(far.Err().has_value());
  EXPECT_EQ(far.Err()->text, "i/o timeout");
}

TEST(Context, RemovedCallbackDoesNotRunAndSleepWakesOnCancel) {
  Context ctx = Context::Background().WithCancel();
  bool ran = false;
  uint64_t id = ctx.OnCancel([&] { ran = true; });
  ctx.RemoveOnCancel(id);
  // The cancel comes from another thread while this one sleeps, so Sleep must wake on it well
  // before its 30 s.
  std::thread t([&] { ctx.Cancel(); });
  EXPECT_TRUE(ctx.Sleep(std::chrono::seconds(30)));
  t.join();
  EXPECT_FALSE(ran);
}

}  // namespace
}  // namespace base
