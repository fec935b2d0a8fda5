// The inbox screen: masthead, date line, account tabs, mailbox button, a page of message rows,
// and the paging or selection footer.
#include "ui/inbox.h"

#include <absl/strings/str_format.h>
#include <absl/strings/str_join.h>
#include <absl/time/civil_time.h>

#include <algorithm>

namespace ui {
namespace {

constexpr const char* kDays[] = {"Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"};
constexpr const char* kMonths[] = {"January", "February", "March",     "April",   "May",      "June",
                                   "July",    "August",   "September", "October", "November", "December"};

// Today's date in full, or in the short form where the narrow upright Move has no room for it.
std::string dateLine(const InboxView& v) {
  absl::CivilSecond c = absl::ToCivilSecond(v.Now, v.Loc);
  int wd = static_cast<int>(absl::GetWeekday(absl::CivilDay(c)));  // Monday is 0
  std::string day = kDays[wd], month = kMonths[c.month() - 1];
  std::string s;
  if (Geom().Move && !Geom().landscape)
    s = absl::StrFormat("%s, %s %d", day.substr(0, 3), month.substr(0, 3), c.day());
  else
    s = absl::StrFormat("%s, %s %d, %d", day, month, c.day(), c.year());
  if (!zeroTime(v.Checked)) s += "  ·  checked " + Ago(v.Checked, v.Now);
  return s;
}

// The widest an account name may be on its tab.
constexpr int kTabName = 380;

// How wide each account name may be so that every tab, the accounts button (at least as "+")
// and the mailbox button (at least "Label…" or "Folder…") stay on the one row of tabs, which is room pixels
// wide for the tabs and their gaps. Names narrower than an even share keep their whole width and
// leave the rest to the others.
int tabNameLimit(Face& f, const std::vector<std::string>& names, int room) {
  std::vector<int> widths;
  for (const auto& n : names) widths.push_back(std::min(f.Width(n), kTabName));
  std::sort(widths.begin(), widths.end());
  int left = static_cast<int>(widths.size());
  for (int w : widths) {
    if (w + 90 > room / left) break;  // each tab adds 70 to its name and 20 of gap after it
    room -= w + 90;
    left--;
  }
  if (left == 0) return kTabName;
  return std::clamp(room / left - 90, 0, kTabName);
}

bool blankText(std::string_view s) { return s.find_first_not_of(' ') == std::string_view::npos; }

}  // namespace

std::pair<base::Image, InboxLayout> Renderer::Inbox(InboxView v) {
  const Geometry& g = Geom();
  const int W = g.W, M = g.M;
  base::Image img = blank();
  InboxLayout lay;

  lay.Refresh = {W - M - 270, 84, W - M, 170};
  button(img, lay.Refresh, v.Loading ? "LOADING..." : "REFRESH", v.Loading);
  lay.Exit = {lay.Refresh.X0 - 210, 84, lay.Refresh.X0 - 30, 170};
  button(img, lay.Exit, "EXIT", false);
  const int mastEnd = masthead(img, W - M - 480);
  // Settings sit in the free stretch between the name and EXIT, in words where they fit.
  for (std::string_view label : {"SETTINGS", "Aa"}) {
    const int w = std::max(btn->Width(label) + 60, 86);
    if (lay.Exit.X0 - 30 - w < mastEnd + 30) continue;
    lay.Settings = {lay.Exit.X0 - 30 - w, 84, lay.Exit.X0 - 30, 170};
    button(img, lay.Settings, label, false);
    break;
  }

  std::string dl = dateLine(v);
  int dw = date->Width(dl);
  text(img, *date, Grey, M, 228, dl);
  statusLine(img, v, W - 2 * M - dw - 60);
  fill(img, M, 254, W - M, 260, Black);

  std::vector<std::string> names;
  for (const auto& a : v.Accounts) names.push_back(clean(a));
  const std::string word = v.Folders ? "Folder" : "Label";
  std::string boxText = word + ": ";
  boxText += clean(v.Label);
  // The row ends with the accounts button, at least "+", and when shown the mailbox button, whose
  // text is left at least room for its word ("Label…").
  int tabsEnd = W - M - (btn->Width("+") + 60);
  if (v.ShowLabel) tabsEnd -= 20 + 90 + btn->Width(word + "…");
  int limit = tabNameLimit(*btn, names, tabsEnd - M);
  int x = M;
  for (size_t i = 0; i < names.size(); ++i) {
    std::string name = fitName(*btn, names[i], limit);
    Rect tab{x, 282, x + btn->Width(name) + 70, 356};
    button(img, tab, name, static_cast<int>(i) == v.Tab);
    lay.Tabs.push_back(tab);
    x = tab.X1 + 20;
  }
  if (!v.Accounts.empty()) {
    int room = v.ShowLabel ? W - M - btn->Width(boxText) - 90 : W - M;
    std::string_view label = room < x + btn->Width("ACCOUNTS") + 60 ? "+" : "ACCOUNTS";
    lay.Accounts = {x, 282, x + btn->Width(label) + 60, 356};
    button(img, lay.Accounts, label, false);
    x = lay.Accounts.X1 + 20;
  }
  if (v.ShowLabel) {
    std::string t = fitName(*btn, boxText, W - x - M - 90);
    lay.Box = {W - M - btn->Width(t) - 60, 282, W - M, 356};
    button(img, lay.Box, t, false);
  } else if (!v.Rows.empty()) {
    long unread = std::count_if(v.Rows.begin(), v.Rows.end(), [](const Row& r) { return r.Unread; });
    std::string sum = absl::StrFormat("newest %d  ·  %d unread  ·  read-only", v.Rows.size(), unread);
    int sw = meta->Width(sum);
    if (x + sw < W - M) text(img, *meta, Grey, W - M - sw, 330, sum);
  }

  if (v.Rows.empty()) {
    inboxEmpty(img, lay, v);
    return {std::move(img), std::move(lay)};
  }
  int n = static_cast<int>(v.Rows.size());
  lay.Pages = (n + g.R - 1) / g.R;
  int p = std::clamp(v.Page, 0, lay.Pages - 1);
  int y = 380;
  for (int i = p * g.R; i < std::min(n, (p + 1) * g.R); ++i, y += g.RH) {
    lay.Rows.push_back({0, y, W, y + g.RH});
    lay.Index.push_back(i);
    inboxRow(img, v.Rows[i], v, y);
  }
  if (v.Selecting) {
    selectFooter(img, lay, v);
  } else {
    inboxFooter(img, lay, v, p);
  }
  return {std::move(img), std::move(lay)};
}

void Renderer::statusLine(base::Image& img, const InboxView& v, int room) {
  // Red is kept for what needs the user: the errors come first, then what merely happened in
  // the normal ink, together against the right margin. When both do not fit, the news gives up
  // its room first, down to half of the line.
  constexpr std::string_view kJoin = "  \u00b7  ";
  std::string err = clean(v.Status), news = clean(v.News);
  const int sepW = !err.empty() && !news.empty() ? date->Width(kJoin) : 0;
  int newsRoom = err.empty() ? room
                             : std::min(date->Width(news), std::max(room / 2, room - sepW - date->Width(err)));
  err = cut(*date, err, std::max(0, room - sepW - newsRoom));
  news = cut(*date, news, std::max(0, newsRoom));
  int x = Geom().W - Geom().M - date->Width(news);
  text(img, *date, Black, x, 228, news);
  if (sepW) {
    x -= sepW;
    text(img, *date, Grey, x, 228, kJoin);
  }
  text(img, *date, Red, x - date->Width(err), 228, err);
}

void Renderer::writeButton(base::Image& img, InboxLayout& lay) {
  // WRITE takes the footer's left slot, which < PREV holds from the second page on: the top row
  // is full on the Move held upright, and this slot is free on every tablet and orientation, so
  // nothing of the inbox moves for it. The first page is where the inbox opens.
  const Geometry& g = Geom();
  lay.Write = {g.M, g.H - 136, g.M + 250, g.H - 50};
  button(img, lay.Write, "WRITE", false);
}

void Renderer::inboxRow(base::Image& img, const Row& r, const InboxView& v, int y) {
  const Geometry& g = Geom();
  const int W = g.W, M = g.M, RH = g.RH;
  Face& from = r.Unread ? *fromB : *fromR;
  Face& subj = r.Unread ? *subjB : *subjR;
  if (r.Unread) fill(img, M, y + 22, M + 12, y + RH - 26, Red);
  int x = M + 34;
  if (v.Selecting) {
    fill(img, M + 30, y + 36, M + 82, y + 88, Black);
    fill(img, M + 34, y + 40, M + 78, y + 84, White);
    if (r.Picked) fill(img, M + 42, y + 48, M + 70, y + 76, Black);
    x = M + 110;
  }
  std::string when = When(r.Date, v.Now, v.Loc);
  if (r.Attach) when.insert(0, "+ file  ·  ");
  if (r.Answered) when.insert(0, "\u21A9  ");  // the curved arrow of a reply
  int E = meta->Width(when);
  text(img, *meta, Grey, W - M - E, y + 58, when);
  textIn(img, from, Black, x, W - E - M - 40, y + 60, cut(from, clean(r.From), W - x - E - M - 40));
  int subjRoom = W - x - M;
  if (!r.Labels.empty()) {
    std::vector<std::string> labels;
    for (const std::string& l : r.Labels) labels.push_back(clean(l));
    std::string t = cut(*metaB, absl::StrJoin(labels, "  ·  "), 420);
    int lw = metaB->Width(t);
    text(img, *metaB, Red, W - M - lw, y + 108, t);
    subjRoom -= lw + 40;
  }
  std::string s = clean(r.Subject);
  if (blankText(s)) s = "(no subject)";
  textIn(img, subj, Black, x, x + subjRoom, y + 110, cut(subj, s, subjRoom));
  textIn(img, *snip, Grey, x, W - M, y + 156, cut(*snip, clean(r.Snippet), W - x - M));
  fill(img, x, y + RH - 1, W - M, y + RH, LightGrey);
}

void Renderer::inboxFooter(base::Image& img, InboxLayout& lay, const InboxView& v, int p) {
  const Geometry& g = Geom();
  const int W = g.W, H = g.H, M = g.M;
  std::tie(lay.Prev, lay.Next) = footer(img, p, lay.Pages);
  if (p == 0 && v.CanWrite) writeButton(img, lay);
  if (!v.CanSelect) return;
  lay.Select = {M + 270, H - 136, M + btn->Width("SELECT") + 340, H - 50};
  // The page text moves right of SELECT, or into the middle of the gap when it cannot. Its
  // centred copy is wiped before SELECT is drawn: on the narrow Move the two overlap, and wiping
  // afterwards would cut into the button's frame.
  std::string t = absl::StrFormat("Page %d of %d", p + 1, lay.Pages);
  int tw = date->Width(t), cx = (W - tw) / 2;
  fill(img, cx - 4, H - 136, cx + tw + 4, H - 50, White);
  button(img, lay.Select, "SELECT", false);
  int tx = std::max(cx, lay.Select.X1 + 30);
  if (tx + tw > W - M - 290) tx = (lay.Select.X1 + W - M - 270 - tw) / 2;
  text(img, *date, Grey, tx, H - 78, t);
}

void Renderer::selectFooter(base::Image& img, InboxLayout& lay, const InboxView& v) {
  const Geometry& g = Geom();
  const int W = g.W, H = g.H, M = g.M;
  lay.Cancel = {M, H - 136, M + btn->Width("CANCEL") + 70, H - 50};
  button(img, lay.Cancel, "CANCEL", false);
  std::string label = v.Busy      ? "DELETING..."
                      : v.Confirm ? absl::StrFormat("TAP AGAIN: DELETE %d", v.Ticked)
                      : v.Ticked > 0 ? absl::StrFormat("DELETE %d", v.Ticked)
                                     : "DELETE";
  int lw = btn->Width(label);
  lay.Delete = {W - M - lw - 70, H - 136, W - M, H - 50};
  base::Color ink = White;
  if (v.Ticked <= 0) {  // nothing to delete: drawn disabled
    fill(img, lay.Delete, LightGrey);
    fill(img, lay.Delete.X0 + 4, lay.Delete.Y0 + 4, lay.Delete.X1 - 4, lay.Delete.Y1 - 4, White);
    ink = LightGrey;
  } else {
    fill(img, lay.Delete, v.Busy ? Grey : Red);
  }
  text(img, *btn, ink, (lay.Delete.X0 + lay.Delete.X1 - lw) / 2, (2 * H - 186) / 2 + 11, label);
  std::string note = v.Ticked <= 0   ? "tap messages to tick them"
                     : v.Ticked == 1 ? "1 ticked · swipe for more"
                                     : absl::StrFormat("%d ticked · swipe for more", v.Ticked);
  note = cut(*meta, note, lay.Delete.X0 - lay.Cancel.X1 - 40);
  text(img, *meta, Grey, (lay.Cancel.X1 + lay.Delete.X0 - meta->Width(note)) / 2, H - 80, note);
}

void Renderer::inboxEmpty(base::Image& img, InboxLayout& lay, const InboxView& v) {
  const Geometry& g = Geom();
  const int W = g.W, H = g.H;
  std::vector<std::string> lines = v.Empty;
  if (lines.empty())
    lines = {v.Loading ? "Checking your mail..." : "No messages yet. Tap REFRESH while on Wi-Fi."};
  int y = H / 2 - 30 * static_cast<int>(lines.size());
  for (const std::string& l : lines) {
    std::string t = clean(l);
    text(img, *sum, Grey, (W - sum->Width(t)) / 2, y, t);
    y += 60;
  }
  if (v.Accounts.empty()) {
    int w = btn->Width("+ ADD AN ACCOUNT");
    lay.Accounts = {(W - w - 120) / 2, y + 30, (W + w + 120) / 2, y + 140};
    button(img, lay.Accounts, "+ ADD AN ACCOUNT", true);
  }
  if (v.CanWrite) writeButton(img, lay);
}

}  // namespace ui
