// The Renderer's typed-reply buffer: a rebuilt buffer is told from the old one by its generation.
#include <gtest/gtest.h>

#include <set>

#include "ui/ui.h"

namespace ui {
namespace {

TEST(Renderer, RebuiltTypedReplyBufferHasANewGeneration) {
  SetupRot(PaperPro, 0);
  Renderer r = NewRenderer();
  std::set<uint64_t> gens;
  const base::Image* first = &r.newCbuf();
  gens.insert(r.cGen);
  // A new envelope and a rotation both rebuild the buffer in the same place.
  const base::Image* again = &r.newCbuf();
  gens.insert(r.cGen);
  r.Reset();
  SetupRot(PaperPro, 1);
  const base::Image* rotated = &r.newCbuf();
  gens.insert(r.cGen);
  EXPECT_EQ(first, again);  // so the address cannot say which screen was presented
  EXPECT_EQ(first, rotated);
  EXPECT_EQ(gens.size(), 3u);
  EXPECT_EQ(gens.count(0), 0u);  // 0 stands for "nothing presented"
  EXPECT_EQ(rotated->width, 2160);
  SetupRot(PaperPro, 0);
}

}  // namespace
}  // namespace ui
