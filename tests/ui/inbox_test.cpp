#include "ui/inbox.h"

#include <gtest/gtest.h>

#include "ui/ui.h"
#include "ui/rect_print.h"

namespace ui {
namespace {

Row msg(int i, bool unread = false) {
  Row r;
  r.From = "Sender " + std::to_string(i);
  r.Subject = "Subject " + std::to_string(i);
  r.Snippet = "Opening words of message " + std::to_string(i);
  r.Date = absl::FromUnixSeconds(1'800'000'000 - i * 3600);
  r.Unread = unread;
  return r;
}

InboxView view(int rows) {
  InboxView v;
  v.Accounts = {"Work", "Home"};
  v.Now = absl::FromUnixSeconds(1'800'000'000);
  v.Loc = absl::UTCTimeZone();
  for (int i = 0; i < rows; ++i) v.Rows.push_back(msg(i, i % 2 == 0));
  v.Label = "Inbox";
  return v;
}

struct Tablet {
  Device d;
  int rot;
};
const Tablet kTablets[] = {{PaperPro, 0}, {PaperPro, 1}, {PaperProMove, 0}, {PaperProMove, 1}};

// Runs the body once for each tablet and orientation, with a renderer made for that tablet.
template <class F>
void eachTablet(F body) {
  for (Tablet t : kTablets) {
    SCOPED_TRACE(testing::Message() << "device " << t.d << " rotation " << t.rot);
    SetupRot(t.d, t.rot);
    Renderer r = NewRenderer();
    body(r, Geom());
  }
  SetupRot(PaperPro, 0);
}

TEST(Inbox, LayoutOfAFullPage) {
  eachTablet([](Renderer& r, const Geometry& g) {
    const int W = g.W, H = g.H, M = g.M;
    InboxView v = view(3 * g.R);
    v.Tab = 1;
    v.ShowLabel = true;
    v.CanSelect = true;
    auto [img, lay] = r.Inbox(v);
    ASSERT_EQ(img.width, W);
    ASSERT_EQ(img.height, H);
    EXPECT_EQ(lay.Refresh, (Rect{W - M - 270, 84, W - M, 170}));
    EXPECT_EQ(lay.Exit, (Rect{W - M - 480, 84, W - M - 300, 170}));
    int w0 = r.btn->Width("Work"), w1 = r.btn->Width("Home");
    ASSERT_EQ(lay.Tabs.size(), 2u);
    EXPECT_EQ(lay.Tabs[0], (Rect{M, 282, M + w0 + 70, 356}));
    EXPECT_EQ(lay.Tabs[1], (Rect{M + w0 + 90, 282, M + w0 + w1 + 160, 356}));
    int x = lay.Tabs[1].X1 + 20;
    EXPECT_EQ(lay.Accounts, (Rect{x, 282, x + r.btn->Width("ACCOUNTS") + 60, 356}));
    int bw = r.btn->Width("Label: Inbox");
    EXPECT_EQ(lay.Box, (Rect{W - M - bw - 60, 282, W - M, 356}));
    // A server without Gmail's labels has folders, and its button says so.
    v.Folders = true;
    bw = r.btn->Width("Folder: Inbox");
    EXPECT_EQ(r.Inbox(v).second.Box, (Rect{W - M - bw - 60, 282, W - M, 356}));
    v.Folders = false;
    ASSERT_EQ(lay.Rows.size(), static_cast<size_t>(g.R));
    for (int i = 0; i < g.R; ++i) {
      EXPECT_EQ(lay.Rows[i], (Rect{0, 380 + i * g.RH, W, 380 + (i + 1) * g.RH}));
      EXPECT_EQ(lay.Index[i], i);
    }
    EXPECT_EQ(lay.Pages, 3);
    EXPECT_EQ(lay.Prev, Rect{});
    EXPECT_EQ(lay.Next, (Rect{W - M - 250, H - 136, W - M, H - 50}));
    EXPECT_EQ(lay.Select, (Rect{M + 270, H - 136, M + r.btn->Width("SELECT") + 340, H - 50}));
    EXPECT_EQ(img.At(lay.Select.X1 - 2, lay.Select.Y0 + 40), Black);  // its frame is whole
    EXPECT_TRUE(lay.Cancel == Rect{} && lay.Delete == Rect{});
    // The selected tab is filled, the other outlined; an unread row has its red bar.
    EXPECT_EQ(img.At(lay.Tabs[1].X0 + 8, 290), Black);
    EXPECT_EQ(img.At(lay.Tabs[0].X0 + 8, 290), White);
    EXPECT_EQ(img.At(M + 6, 380 + 40), Red);
    EXPECT_EQ(img.At(M + 6, 380 + g.RH + 40), White);
    EXPECT_EQ(img.At(W - M - 1, 380 + g.RH - 1), LightGrey);  // rule under a row
    EXPECT_EQ(img.At(M + 1, 257), Black);                    // rule under the date line
  });
}

TEST(Inbox, Paging) {
  SetupRot(PaperPro, 0);
  Renderer r = NewRenderer();
  const Geometry& g = Geom();
  struct Case {
    int rows, page, pages, first, count;
    bool prev, next;
  };
  const Case cases[] = {
      {g.R, 0, 1, 0, g.R, false, false},    // exactly one page: no NEXT
      {g.R + 1, 0, 2, 0, g.R, false, true},
      {g.R + 1, 1, 2, g.R, 1, true, false},  // the second page holds one row
      {g.R + 1, 9, 2, g.R, 1, true, false},  // beyond the last: the last
      {g.R + 1, -3, 2, 0, g.R, false, true},  // below the first: the first
      {3 * g.R, 1, 3, g.R, g.R, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.rows << " rows, page " << c.page);
    InboxView v = view(c.rows);
    v.Page = c.page;
    auto [img, lay] = r.Inbox(v);
    EXPECT_EQ(lay.Pages, c.pages);
    ASSERT_EQ(lay.Index.size(), static_cast<size_t>(c.count));
    EXPECT_EQ(lay.Index.front(), c.first);
    EXPECT_EQ(lay.Rows.front().Y0, 380);
    EXPECT_EQ(!lay.Prev.Empty(), c.prev);
    EXPECT_EQ(!lay.Next.Empty(), c.next);
  }
}

TEST(Inbox, SelectionFooter) {
  eachTablet([](Renderer& r, const Geometry& g) {
    const int W = g.W, H = g.H, M = g.M;
    struct Case {
      int ticked;
      bool confirm, busy;
      std::string label;
      base::Color look;
    };
    const Case cases[] = {
        {0, false, false, "DELETE", LightGrey},
        {2, false, false, "DELETE 2", Red},
        {2, true, false, "TAP AGAIN: DELETE 2", Red},
        {2, false, true, "DELETING...", Grey},
    };
    for (const Case& c : cases) {
      InboxView v = view(2 * g.R);
      v.CanSelect = v.Selecting = true;
      v.Ticked = c.ticked, v.Confirm = c.confirm, v.Busy = c.busy;
      v.Rows[0].Picked = c.ticked > 0;
      auto [img, lay] = r.Inbox(v);
      EXPECT_EQ(lay.Cancel, (Rect{M, H - 136, M + r.btn->Width("CANCEL") + 70, H - 50}));
      EXPECT_EQ(lay.Delete, (Rect{W - M - r.btn->Width(c.label) - 70, H - 136, W - M, H - 50})) << c.label;
      EXPECT_EQ(img.At(lay.Delete.X0 + 1, lay.Delete.Y0 + 1), c.look) << c.label;
      EXPECT_TRUE(lay.Prev == Rect{} && lay.Next == Rect{} && lay.Select == Rect{});
      // The check box of the first row, ticked or not.
      EXPECT_EQ(img.At(M + 31, 380 + 37), Black);
      EXPECT_EQ(img.At(M + 36, 380 + 42), White);
      EXPECT_EQ(img.At(M + 56, 380 + 62), c.ticked > 0 ? Black : White);
    }
  });
}

TEST(Inbox, EmptyAndNoAccount) {
  eachTablet([](Renderer& r, const Geometry& g) {
    const int W = g.W, H = g.H;
    InboxView v = view(0);
    v.CanSelect = true;
    auto [img, lay] = r.Inbox(v);
    EXPECT_EQ(lay.Pages, 1);
    EXPECT_TRUE(lay.Rows.empty() && lay.Index.empty());
    EXPECT_TRUE(lay.Prev == Rect{} && lay.Next == Rect{} && lay.Select == Rect{});
    EXPECT_FALSE(lay.Accounts.Empty());  // the ACCOUNTS button of the tab row
    for (int y = 380; y < H; y += 7) {  // below the tabs only the centred line is drawn
      if (y < H / 2 - 30 - 40 || y > H / 2 - 30 + 20) {
        ASSERT_EQ(img.At(W / 2, y), White) << y;
      }
    }

    v.Accounts.clear();
    v.Empty = {"No mail account is set up yet.", "Add one here: you need your email address",
               "and, for most mail, an app password."};
    std::tie(img, lay) = r.Inbox(v);
    int w = r.btn->Width("+ ADD AN ACCOUNT"), y = H / 2 - 90 + 180;
    EXPECT_EQ(lay.Accounts, (Rect{(W - w - 120) / 2, y + 30, (W + w + 120) / 2, y + 140}));
    EXPECT_EQ(img.At(lay.Accounts.X0 + 2, lay.Accounts.Y0 + 2), Black);
    EXPECT_TRUE(lay.Tabs.empty());
  });
}

// Red is for what went wrong: an error shows red, what merely happened in the normal ink after
// it, and when both are long each keeps a share of the line.
TEST(Inbox, StatusLineInksErrorsRedAndNewsBlack) {
  struct Case {
    const char* name;
    std::string status, news;
    bool red, ink;
  };
  const std::string longText(200, 'x');
  const Case cases[] = {
      {"news", "", "3 messages moved to Trash", false, true},
      {"error", "Home: no connection", "", true, false},
      {"both", "Home: no connection", "2 replies waiting to be sent", true, true},
      {"both long", "Home: " + longText, "waiting " + longText, true, true},
  };
  eachTablet([&](Renderer& r, const Geometry& g) {
    const base::Image plain = r.Inbox(view(3)).first;
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      InboxView v = view(3);
      v.Status = c.status;
      v.News = c.news;
      const base::Image img = r.Inbox(v).first;
      // Where the status line differs from the plain inbox, which pixels are red and which black.
      int redRight = -1, inkLeft = g.W, changedOutside = 0;
      for (int y = 0; y < g.H; ++y)
        for (int x = 0; x < g.W; ++x) {
          const base::Color p = img.At(x, y);
          if (p == plain.At(x, y)) continue;
          if (y < 190 || y > 245) {
            changedOutside++;
          } else if (p.r > p.g + 60) {
            redRight = std::max(redRight, x);
          } else if (p.r < 80 && p.g < 80 && p.b < 80) {
            inkLeft = std::min(inkLeft, x);
          }
        }
      EXPECT_EQ(changedOutside, 0);
      EXPECT_EQ(redRight >= 0, c.red);
      EXPECT_EQ(inkLeft < g.W, c.ink);
      if (c.red && c.ink) {
        EXPECT_LT(redRight, inkLeft);
      }
    }
  });
}

TEST(Inbox, LongMailboxLabelShrinksTheAccountsButton) {
  SetupRot(PaperPro, 0);
  Renderer r = NewRenderer();
  InboxView v = view(1);
  v.ShowLabel = true;
  v.Label = "Projects/2026/Renovation of the old mill house, the barn and the garden";
  auto [img, lay] = r.Inbox(v);
  EXPECT_EQ(lay.Accounts.X1 - lay.Accounts.X0, r.btn->Width("+") + 60);
  EXPECT_GE(lay.Box.X0, lay.Accounts.X1);
  // The summary line appears only without a mailbox button, and only when it has room.
  v.ShowLabel = false;
  std::tie(img, lay) = r.Inbox(v);
  EXPECT_EQ(lay.Box, Rect{});
  int sw = r.meta->Width("newest 1  ·  1 unread  ·  read-only");
  bool drawn = false;
  for (int x = Geom().W - Geom().M - sw; x < Geom().W - Geom().M && !drawn; ++x)
    for (int y = 300; y < 335; ++y) drawn |= img.At(x, y) != White;
  EXPECT_TRUE(drawn);
}

// Outside text of any kind and size must neither crash nor reach outside the image, and long
// names are cut, at a word where there is one.
TEST(Inbox, HostileText) {
  std::string huge;
  while (huge.size() < 100'000) huge += "word\xF0\x9F\x98\x80 \xFF\x01\t";
  std::string oneWord(100'000, 'W');
  eachTablet([&](Renderer& r, const Geometry& g) {
    InboxView v = view(0);
    v.Accounts = {huge, oneWord, "Ordinary Name With Several Words In It Really"};
    v.Status = huge;
    v.Label = huge;
    v.ShowLabel = true;
    for (int i = 0; i < g.R; ++i) {
      Row row;
      row.From = i % 2 ? huge : oneWord;
      row.Subject = huge;
      row.Snippet = oneWord;
      row.Labels = {huge, oneWord, "\x01\x02"};
      row.Attach = true;
      row.Date = absl::InfiniteFuture();
      v.Rows.push_back(row);
    }
    v.Rows[0].Date = absl::InfinitePast();
    v.Checked = absl::InfinitePast();
    auto [img, lay] = r.Inbox(v);
    EXPECT_EQ(img.width, g.W);
    EXPECT_EQ(img.pix.size(), static_cast<size_t>(g.W) * g.H * 4);
    for (const Rect& tab : lay.Tabs) EXPECT_LE(tab.X1 - tab.X0, 380 + 70);  // one word too
    EXPECT_LE(lay.Box.X1, g.W - g.M);
    v.Selecting = true;
    v.Ticked = 1 << 30;
    std::tie(img, lay) = r.Inbox(v);
    EXPECT_EQ(img.height, g.H);
  });
}

// Every account stays reachable: on both tablets in every orientation, with one to six accounts
// of long names, the tabs, the accounts button and the mailbox button lie in order on the one row,
// apart from each other and inside the margins.
TEST(Inbox, TabRowFitsEveryTabletWithUpToSixAccounts) {
  const std::vector<std::string> names = {"Work (Fastmail)",
                                          "Margarethe's very long personal account name at home",
                                          "Gmail",
                                          std::string(60, 'W'),
                                          "Club",
                                          "Νίκος Παπαδόπουλος"};
  for (Device d : {PaperPro, PaperProMove}) {
    SetupRot(d, 0);
    Renderer r = NewRenderer();  // the faces depend on the model only
    for (int rot = 0; rot < 4; ++rot) {
      SetupRot(d, rot);
      const Geometry& g = Geom();
      for (size_t n = 1; n <= names.size(); ++n) {
        for (int button : {0, 1, 2}) {  // none, "Label: …", "Folder: …"
          const bool label = button > 0;
          SCOPED_TRACE(testing::Message() << "device " << d << " rotation " << rot << ", " << n
                                          << " accounts, mailbox button " << button);
          InboxView v = view(3);
          v.Accounts.assign(names.begin(), names.begin() + static_cast<long>(n));
          v.Tab = static_cast<int>(n) - 1;
          v.ShowLabel = label;
          v.Folders = button == 2;
          v.Label = "Projects/2026/Renovation of the old mill house";
          auto [img, lay] = r.Inbox(v);
          ASSERT_EQ(lay.Tabs.size(), n);
          std::vector<Rect> row = lay.Tabs;
          row.push_back(lay.Accounts);
          if (label) row.push_back(lay.Box);
          int left = g.M;
          for (const Rect& b : row) {
            EXPECT_GE(b.X0, left) << testing::PrintToString(b);
            EXPECT_GE(b.X1 - b.X0, 70) << testing::PrintToString(b);  // wide enough to tap
            left = b.X1;
          }
          EXPECT_LE(left, g.W - g.M);
          // The selected tab is drawn where its rectangle says, and the gap after it is clear.
          const Rect& sel = lay.Tabs.back();
          EXPECT_EQ(img.At(sel.X1 - 2, 320), Black);
          EXPECT_EQ(img.At(sel.X1 + 2, 320), White);
        }
      }
    }
  }
  SetupRot(PaperPro, 0);
}

TEST(Inbox, SecondDrawRendersNoNewGlyphs) {
  SetupRot(PaperProMove, 0);
  Renderer r = NewRenderer();
  InboxView v = view(20);
  v.CanSelect = true;
  r.Inbox(v);
  auto count = [&] {
    size_t n = 0;
    for (Face* f : {r.date.get(), r.btn.get(), r.meta.get(), r.fromB.get(), r.fromR.get(), r.subjB.get(),
                    r.subjR.get(), r.snip.get(), r.mast.get()})
      n += f->Rendered();
    return n;
  };
  size_t before = count();
  r.Inbox(v);
  EXPECT_EQ(count(), before);
  SetupRot(PaperPro, 0);
}

}  // namespace
}  // namespace ui
