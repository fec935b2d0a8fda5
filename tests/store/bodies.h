// Message bodies that look like the JSON around them, and a cache holding them: shared by the
// store's tests of bodies decoded when used and the application's test of every write before a
// message is opened.
#pragma once

#include <string>
#include <vector>

#include "absl/time/clock.h"
#include "article/block.h"
#include "store/store.h"

namespace testkit {

using Blocks = std::vector<article::Block>;

// Bodies whose text looks like the structure around it: brackets, quotes and backslashes in
// every position, escapes, a text of many lines, pictures and headings.
inline std::vector<Blocks> trickyBodies() {
  return {
      {{.Text = "Plain words."}},
      {{.Text = "]"}, {.Text = "}"}, {.Text = "[{\"Text\":\"not a block\"}]"}, {.Text = "\\"}},
      {{.Heading = true, .Text = "Ends in a backslash \\"}, {.Image = "/d/img/a b\"].jpg", .Text = "cap]"}},
      {{.Text = "tab\there\nnew line \u00e9 \u4f60\u597d \U0001F600 \x01 \x1f"}, {.Text = ""}},
      {{.Text = std::string(5000, '"') + std::string(5000, '\\')}},
  };
}

// The cache of a@x.org's inbox (UID validity 3) with one message per body, UIDs from 100.
inline store::saved cacheOf(const std::vector<Blocks>& bodies) {
  store::saved s;
  s.Updated = absl::Now();
  store::box& b = s.Boxes[store::boxKey("a@x.org", "")];
  b.Validity = 3;
  for (size_t i = 0; i < bodies.size(); ++i) {
    store::Msg m;
    m.UID = static_cast<uint32_t>(100 + i);
    m.From = "Sender " + std::to_string(i);
    m.Addr = "s" + std::to_string(i) + "@x.org";
    m.Subject = "Subject " + std::to_string(i);
    m.HasBody = true;
    m.Blocks = bodies[i];
    b.Msgs.push_back(std::move(m));
  }
  return s;
}

}  // namespace testkit
