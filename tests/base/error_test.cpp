#include "base/error.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

namespace base {
namespace {

Result<std::unique_ptr<int>> box(int v) {
  if (v < 0) return Fail("negative", ErrorKind::Refused);
  return std::make_unique<int>(v);
}

Status check(int v) { return v == 0 ? Fail("zero") : Ok(); }

// Each step runs once; the first failure returns at once with its error, kind included.
Result<int> twice(int v, int& steps) {
  ++steps;
  std::unique_ptr<int> p = PW_TRY(box(v));  // a move-only value is moved out, not copied
  ++steps;
  PW_TRY(check(*p));
  ++steps;
  return *p * 2;
}

TEST(Try, YieldsTheValueOrReturnsTheError) {
  struct {
    int in;
    int steps;
    std::optional<int> want;
    const char* error;
  } cases[] = {
      {21, 3, 42, ""},
      {-1, 1, std::nullopt, "negative"},
      {0, 2, std::nullopt, "zero"},
  };
  for (const auto& c : cases) {
    int steps = 0;
    Result<int> r = twice(c.in, steps);
    EXPECT_EQ(steps, c.steps) << c.in;
    if (c.want) {
      EXPECT_EQ(r, *c.want);
    } else {
      ASSERT_FALSE(r) << c.in;
      EXPECT_EQ(r.error().text, c.error);
    }
  }
  int steps = 0;
  EXPECT_TRUE(twice(-1, steps).error().Is(ErrorKind::Refused));
}

TEST(Try, LeavesAVariableItChecksIntact) {
  const auto copyOut = [](const Result<std::string>& held) -> Result<size_t> {
    std::string s = PW_TRY(held);  // copied: the caller still owns held
    return s.size();
  };
  Result<std::string> held = std::string("kept");
  EXPECT_EQ(copyOut(held), 4u);
  EXPECT_EQ(*held, "kept");
}

}  // namespace
}  // namespace base
