// The account screens: the accounts list, the one-field entry screen of the add-account steps and
// the Microsoft device-code sign-in. Each draws a new image and keeps no state.
#include "ui/accounts.h"

#include <string>

#include "base/utf8.h"

namespace ui {

namespace {

// Rows start at this height and stack kRowH apart, so the third row's top is 250 + 2 × 200 = 650.
constexpr int kRowsTop = 250;
constexpr int kRowH = 200;
constexpr std::string_view kAdd = "+ ADD AN ACCOUNT";
constexpr std::string_view kRename = "RENAME A TAB";
// Appended to the typed value in entryValue, so the end of the entry always shows where typing
// goes.
constexpr std::string_view kCaret = "│";

// Splits a text at each "\n".
std::vector<std::string_view> paragraphs(std::string_view s) {
  std::vector<std::string_view> out;
  // Every "\n" starts a new piece, so "a\n" gives "a" and "", and an empty text gives one empty
  // piece.
  for (;;) {
    size_t nl = s.find('\n');
    out.push_back(s.substr(0, nl));
    if (nl == std::string_view::npos) return out;
    s.remove_prefix(nl + 1);
  }
}

}  // namespace

// Each call pushes one Rows rect and one Remove rect, so index i of each matches the i-th row
// drawn. The row rect stops 250 short of the right margin, which leaves the remove button (W-M-220
// to W-M) outside it.
void Renderer::accountRow(base::Image& img, const AccountRow& row, int y, AccountsLayout& lay) {
  const Geometry& g = Geom();
  const int W = g.W, M = g.M, x = M + 34, width = W - 2 * M - 284;
  lay.Rows.push_back({0, y, W - M - 250, y + kRowH});
  Rect rm{W - M - 220, y + 56, W - M, y + 140};
  lay.Remove.push_back(rm);
  if (row.Confirm) {
    fill(img, rm, Red);
    int w = btn->Width("SURE?");
    text(img, *btn, White, (rm.X0 + rm.X1 - w) / 2, y + 109, "SURE?");
  } else {
    button(img, rm, "REMOVE", false);
  }
  // The text runs from M+34 to M+34+(W-2M-284) = W-M-250. That is the row rect's right edge, so
  // cut keeps the text clear of the remove button.
  textIn(img, *fromB, Black, x, x + width, y + 66, cut(*fromB, clean(row.Name), width));
  textIn(img, *snip, Grey, x, x + width, y + 112, cut(*snip, clean(row.Addr), width));
  if (row.Bad) fill(img, M, y + 26, M + 12, y + 174, Red);
  // Bad takes precedence over Done: red if Bad, then black if Done, otherwise grey.
  textIn(img, *meta, row.Bad ? Red : row.Done ? Black : Grey, x, x + width, y + 158, cut(*meta, clean(row.Sub), width));
  fill(img, x, y + kRowH - 1, W - M, y + kRowH, LightGrey);
}

int Renderer::renameButton(base::Image& img, AccountsLayout& lay, RenameTabs rename, int y) {
  // On the row of "+ ADD AN ACCOUNT", against the right margin: below the list, where nothing
  // stands today, so no row, button or note of the list moves for it. Its width is that of the
  // offer, so that CANCEL takes its place without a jump; the shorter word where the longer
  // would come near the add button.
  const Geometry& g = Geom();
  // This is the add button's right edge, computed the same way Accounts computes it.
  const int addEnd = g.M + 34 + btn->Width(kAdd) + 90;
  std::string_view offer = kRename;
  // For example, with W-M at 1400, an offer 500 wide and addEnd at 820, the left edge lands at
  // 840. That is within 40 of addEnd, so the shorter label is used.
  if (g.W - g.M - btn->Width(offer) - 60 < addEnd + 40) offer = "RENAME";
  lay.Rename = {g.W - g.M - btn->Width(offer) - 60, y + 40, g.W - g.M, y + 136};
  const bool choosing = rename == RenameTabs::Choosing;
  button(img, lay.Rename, choosing ? "CANCEL" : offer, choosing);
  // This equals y+136, which is also the add button's bottom, so the notes start at the same
  // height whichever buttons show.
  return lay.Rename.Y1;
}

std::pair<base::Image, AccountsLayout> Renderer::Accounts(const std::vector<AccountRow>& rows, bool canAdd,
                                                          std::string_view note, RenameTabs rename) {
  const Geometry& g = Geom();
  const int W = g.W, M = g.M;
  base::Image img = blank();
  AccountsLayout lay;
  lay.Back = listHeader(img, "Mail accounts");

  int y = kRowsTop;
  for (const AccountRow& row : rows) {
    accountRow(img, row, y, lay);
    y += kRowH;
  }
  // An empty list takes 100 more pixels for its message, which pushes the buttons and notes down.
  if (rows.empty()) {
    text(img, *sum, Grey, M + 34, y + 60, "No account yet.");
    y += 100;
  }
  // This is where the notes start when neither button shows.
  int noteTop = y + 120;
  if (canAdd) {
    lay.Add = {M + 34, y + 40, M + 34 + btn->Width(kAdd) + 90, y + 136};
    fill(img, lay.Add, Black);
    text(img, *btn, White, (lay.Add.X0 + lay.Add.X1 - btn->Width(kAdd)) / 2,
         (lay.Add.Y0 + lay.Add.Y1) / 2 + 11, kAdd);
    noteTop = lay.Add.Y1 + 80;
  }
  // Renaming is offered only when there is at least one row.
  if (rename != RenameTabs::Hidden && !rows.empty()) noteTop = renameButton(img, lay, rename, y) + 80;
  int by = noteTop;
  for (std::string_view para : paragraphs(note)) {
    for (const std::string& line : wrap(*this->note, clean(para), W - 2 * M - 40, 0)) {
      // A line that would start below H-80 is skipped. Later paragraphs then only add their
      // 18-pixel gaps and draw nothing more.
      if (by > g.H - 80) break;
      text(img, *this->note, Grey, M + 34, by, line);
      by += 48;
    }
    by += 18;
  }
  return {std::move(img), std::move(lay)};
}

// Returns m, the top of the entry box, and writes the box's inside to entry when one is given.
// With no Step and a two-line prompt, m = 252 + 100 = 352. The black frame then spans 358 to 468
// and the inside 361 to 465, giving a 3-pixel border.
int Renderer::fieldEntry(base::Image& img, const FieldView& v, Rect* entry) {
  const Geometry& g = Geom();
  const int W = g.W, M = g.M;
  int t = 252;
  if (!v.Step.empty()) {
    text(img, *metaB, Red, M, 252, clean(v.Step));
    t = 302;
  }
  std::vector<std::string> prompt = wrap(*sum, clean(v.Prompt), W - 2 * M, 2);
  for (size_t i = 0; i < prompt.size(); i++) {
    text(img, *sum, Black, M, t + 8 + 50 * static_cast<int>(i), prompt[i]);
  }
  const int m = t + 50 * static_cast<int>(prompt.size());
  fill(img, M, m + 6, W - M, m + 116, Black);
  const Rect inside{M + 3, m + 9, W - M - 3, m + 113};
  fill(img, inside, White);
  entryValue(img, inside, v.Value);
  if (entry) *entry = inside;
  return m;
}

void Renderer::entryValue(base::Image& img, const Rect& entry, std::string_view value) {
  // The end being typed stays visible: characters drop off the front while the text is too wide.
  std::string shown = clean(value) + std::string(kCaret);
  size_t from = 0;
  // The text starts 27 pixels in, so subtracting 54 leaves that padding on both sides. Each pass
  // drops one UTF-8 character from the front.
  while (body->Width(std::string_view(shown).substr(from)) > entry.X1 - entry.X0 - 54) {
    size_t next = from;
    base::NextChar(shown, next);
    // Because the last character is never dropped, the caret always stays.
    if (next >= shown.size()) break;  // one character left
    from = next;
  }
  shown.erase(0, from);
  text(img, *body, Black, entry.X0 + 27, entry.Y0 + 69, shown);
}

std::pair<base::Image, FieldLayout> Renderer::Field(const FieldView& v) {
  const Geometry& g = Geom();
  const int W = g.W, M = g.M;
  base::Image img = blank();
  FieldLayout lay;
  lay.Keys = keysFor(v.Layer, v.Kind);
  lay.Back = g.BACK;
  // While busy, the label is drawn but lay.Action keeps its default, so no tap lands on it.
  if (v.BusyLabel.empty()) {
    lay.Action = topBar(img, "< BACK", v.Title, v.Action, true);
  } else {
    topBar(img, "< BACK", v.Title, v.BusyLabel, false);  // shown, but not a button while busy
  }
  const int m = fieldEntry(img, v, &lay.Entry);

  // This is 30 pixels below the frame's bottom at m+116.
  int o = m + 146;
  if (!v.Err.empty()) {
    for (const std::string& line : wrap(*sum, clean(v.Err), W - 2 * M - 30, 4)) {
      textIn(img, *sum, Red, M, W - M - 30, o + 34, line);  // a server's words, in any script
      o += 48;
    }
    // A red bar to the left of the error, from just below the frame down past its last line.
    fill(img, M - 24, m + 156, M - 12, o + 12, Red);
    o += 30;
  }
  for (std::string_view para : paragraphs(v.Help)) {
    for (const std::string& line : wrap(*snip, clean(para), W - 2 * M, 0)) {
      // Help lines stop 60 pixels above the keyboard's top at KT.
      if (o + 44 > g.KT - 60) break;
      text(img, *snip, Grey, M, o + 34, line);
      o += 44;
    }
    o += 16;
  }
  keyboard(img, v.Layer, v.Kind);
  return {std::move(img), std::move(lay)};
}

// Redraws in place only when Value or Layer alone differ. Any other change returns nullopt, so the
// caller must render the whole screen with Field. The vector holds the rectangles repainted and is
// empty when nothing differs.
std::optional<std::vector<Rect>> Renderer::FieldOver(base::Image& img, const FieldView& was,
                                                     FieldLayout& lay, const FieldView& v) {
  FieldView rest = was;
  rest.Value = v.Value;
  rest.Layer = v.Layer;
  if (!(rest == v)) return std::nullopt;
  std::vector<Rect> changed;
  if (was.Value != v.Value) {
    // The entry is cleared to white first, because entryValue draws over whatever is already
    // there.
    fill(img, lay.Entry, White);
    entryValue(img, lay.Entry, v.Value);
    changed.push_back(lay.Entry);
  }
  if (was.Layer != v.Layer) changed.push_back(relayer(img, v.Layer, v.Kind, lay.Keys));
  return changed;
}

// Each line is centred on its own width. y advances by the face height plus 8 per line, so the
// caller continues below the text.
void Renderer::centred(base::Image& img, Face& f, base::Color c, int& y, std::string_view s) {
  const Geometry& g = Geom();
  for (const std::string& line : wrap(f, clean(s), g.W - 2 * g.M, 0)) {
    text(img, f, c, (g.W - f.Width(line)) / 2, y, line);
    y += f.Height() + 8;
  }
}

std::pair<base::Image, SignInLayout> Renderer::SignIn(const SignInView& v) {
  const Geometry& g = Geom();
  const int W = g.W, M = g.M;
  base::Image img = blank();
  SignInLayout lay;
  // The back label changes from CANCEL to BACK once the sign-in has failed or ended.
  topBar(img, v.Bad || v.Done ? "< BACK" : "< CANCEL", "Microsoft sign-in", "", false);
  lay.Back = g.BACK;

  // Landscape on both tablets is too short for the upright spacing.
  const bool shortScreen = g.H < 1700;
  // Fixed heights for the two layouts. y is reset to each one before drawing, so a block's
  // position does not depend on how the text above it wrapped.
  const int addrY = shortScreen ? 280 : 330, step1Y = shortScreen ? 390 : 490,
            urlY = shortScreen ? 460 : 580, step2Y = shortScreen ? 560 : 710,
            boxO = shortScreen ? 700 : 860, step3Y = shortScreen ? 840 : 1020,
            statusY = shortScreen ? 940 : 1160;

  int y = addrY;
  centred(img, *sum, Grey, y, "Signing in " + v.Addr);
  const base::Color statusInk = v.Bad ? Red : v.Done ? Black : Grey;
  // Until the code is known, only the status shows, at the first step's height.
  if (v.Code.empty()) {
    y = step1Y;
    centred(img, *sum, statusInk, y, v.Status);
  } else {
    y = step1Y;
    centred(img, *sum, Black, y, "1. On your phone or computer, open");
    std::string_view url = v.URL;
    // The 8-character scheme is dropped to shorten the address shown.
    if (url.starts_with("https://")) url.remove_prefix(8);
    y = urlY;
    centred(img, *head, Red, y, url);
    y = step2Y;
    centred(img, *sum, Black, y, "2. Enter this code:");
    const std::string code = clean(v.Code);
    const int c = mast->Width(code);
    // The box is 60 pixels wider than the code on each side, with a 4-pixel black frame. With W
    // 1400 and a code 400 wide, it spans 440 to 960 and the code spans 500 to 900.
    fill(img, (W - c - 120) / 2, boxO - 110, (c + W + 120) / 2, boxO + 50, Black);
    fill(img, (W - c - 120) / 2 + 4, boxO - 106, (c + W + 120) / 2 - 4, boxO + 46, White);
    text(img, *mast, Black, (W - c) / 2, boxO + 10, code);
    y = step3Y;
    centred(img, *sum, Black, y, "3. Sign in as " + v.Addr + " and approve.");
    y = statusY;
    centred(img, *sum, statusInk, y, v.Status);
  }
  std::vector<std::string> foot =
      wrap(*meta, "Your Microsoft password is typed only on Microsoft's own page; this tablet never sees it.",
           W - 2 * M, 2);
  for (size_t i = 0; i < foot.size(); i++) {
    // The footer lines are each centred, 40 pixels apart, starting 150 above the bottom.
    text(img, *meta, Grey, (W - meta->Width(foot[i])) / 2, g.H - 150 + 40 * static_cast<int>(i), foot[i]);
  }
  return {std::move(img), std::move(lay)};
}

}  // namespace ui
