// A test suite that shares one renderer, set up for the Paper Pro upright: building the faces
// is the costly part, so the cases of a suite draw with the same one.
#pragma once

#include <gtest/gtest.h>

#include "ui/ui.h"

namespace ui {

class RendererSuite : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    SetupRot(PaperPro, 0);
    r_ = new Renderer(NewRenderer());
  }
  static void TearDownTestSuite() {
    delete r_;
    r_ = nullptr;
  }
  static inline Renderer* r_ = nullptr;
};

}  // namespace ui
