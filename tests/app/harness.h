// What the application's tests start from: a display that records what the application asks of
// it, and the configuration the tests share, which each test changes only where it is about.
#pragma once

#include <string>
#include <vector>

#include "app/app.h"
#include "base/image.h"
#include "ui/ui.h"

namespace app {

// fakeDisplay keeps what the application asked of the panel. It offers neither optional
// capability, so the application presents whole pictures only and never picks a refresh mode;
// capableDisplay offers both.
class fakeDisplay : public Display {
 public:
  void DeepRefresh() override { deep++; }
  void Present(const base::Image& img) override;
  // The image last presented, in whole or in part.
  const base::Image& last() const { return partLast_ ? part_ : panel; }
  // The refresh mode last asked for: false until one is.
  bool fastOn() const { return !fasts.empty() && fasts.back(); }

  int presents = 0;             // whole presentations
  int deep = 0;                 // deep refreshes
  base::Image panel;            // what the panel shows: the last whole picture, rectangles over it
  std::vector<ui::Rect> rects;  // rectangles presented, in order
  std::vector<bool> fasts;      // refresh modes asked for, in order

 protected:
  void presentRect(const base::Image& img, const ui::Rect& r);

 private:
  base::Image part_;  // the picture of the last rectangle presented
  bool partLast_ = false;
};

// capableDisplay offers both optional capabilities, as the program's display does.
class capableDisplay : public fakeDisplay, public rectDisplay, public fastDisplay {
 public:
  void PresentRect(const base::Image& img, const ui::Rect& r) override { presentRect(img, r); }
  void Fast(bool on) override { fasts.push_back(on); }
};

// The configuration every test starts from: data in dataDir, the library beside it (so that no
// test writes where the tablet keeps its documents), dates in UTC, and no account.
Config testConfig(const std::string& dataDir);

// A fetcher, checker, deliverer and deleter of a tablet without a network: each fails at once.
Fetcher offlineFetch();
Checker offlineCheck();
Deliverer offlineDeliver();
Deleter offlineDelete();

}  // namespace app
