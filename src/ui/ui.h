// Rendering: the screen geometry of each tablet and orientation, the built-in fonts, the drawing
// primitives and the Renderer that every screen is drawn with, into a new RGBA image.
#pragma once

#include <absl/time/time.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "article/block.h"
#include "base/image.h"
#include "ui/font.h"

namespace ui {

// The tablet model.
enum Device : int { PaperPro = 0, PaperProMove = 1 };

// The phases of one pen stroke, as the input loop hands them to the handwriting screen.
enum class PenPhase { Down, Move, Up };
std::string String(Device d);

// A half-open rectangle: X0 <= x < X1 and Y0 <= y < Y1. The all-zero rectangle stands for a
// button that is not shown; it holds no point.
struct Rect {
  int X0 = 0, Y0 = 0, X1 = 0, Y1 = 0;
  bool In(int x, int y) const { return X0 <= x && x < X1 && Y0 <= y && y < Y1; }
  bool Empty() const { return X0 >= X1 || Y0 >= Y1; }
  bool operator==(const Rect&) const = default;
};

// What a key does besides typing its text. NEW LINE both types "\n" and is Enter, which a
// one-line field takes as its NEXT.
enum class KeyAct { None, Shift, Layer, Del, Enter, Clear };

// One on-screen key: its rectangle, the label drawn on it, the text it types and its action.
struct Key : Rect {
  std::string Label;
  std::string Out;
  KeyAct Act = KeyAct::None;
};

// The screen geometry for one model and rotation. All values are render-buffer pixels unless
// said otherwise.
struct Geometry {
  int W = 0, H = 0;    // render buffer in the current orientation
  int PW = 0, PH = 0;  // panel in the current orientation
  int NW = 0, NH = 0;  // panel held upright (its own pixel order)
  int r = 0;           // rotation reported by the display server, 0 to 3
  bool landscape = false;
  bool Move = false;  // the Paper Pro Move
  int M = 0;          // side margin
  int A = 0;          // article margin; the article column is W - 2A wide
  int R = 0, RH = 0;  // inbox rows per page and their height
  int LR = 0, LRH = 0;        // mailbox-chooser rows per page and their height
  int KW = 0, KH = 0, KT = 0;  // keyboard key pitch, key row pitch, top of the keyboard
  Rect BACK, SAVE, REPLY;
  Rect Writing;  // the handwriting area
};

// The geometry for a model and rotation, without touching the process-wide one.
Geometry Compute(Device d, int rotation);
// Sets the process-wide geometry. Only the start-up code and a rotation (under the application
// lock) call it; every screen, the presenter and the input loop read it through Geom().
void SetupRot(Device d, int rotation);
const Geometry& Geom();

// Maps a rectangle of the panel in the current orientation (PW x PH) to the same pixels in the
// panel's upright coordinates (NW x NH); corners may come in either order.
Rect BufRect(int x0, int y0, int x1, int y1);
inline Rect BufRect(const Rect& r) { return BufRect(r.X0, r.Y0, r.X1, r.Y1); }

// The five colours of every screen.
inline constexpr base::Color White{255, 255, 255, 255};
inline constexpr base::Color Black{0, 0, 0, 255};
inline constexpr base::Color Grey{80, 80, 80, 255};
inline constexpr base::Color LightGrey{180, 180, 180, 255};
inline constexpr base::Color Red{166, 27, 27, 255};

// Sets every pixel of the rectangle spanned by the two corners (in either order), clipped to the
// image.
void fill(base::Image& img, int x0, int y0, int x1, int y1, base::Color c);
inline void fill(base::Image& img, const Rect& r, base::Color c) { fill(img, r.X0, r.Y0, r.X1, r.Y1, c); }
// Draws the text with its baseline starting at (x, y), blending the glyphs' coverage.
void text(base::Image& img, Face& f, base::Color c, int x, int y, std::string_view s);
// Draws the text on the baseline y between x0 and x1: from x0 when it reads left to right, up to
// x1 when it reads right to left.
void textIn(base::Image& img, Face& f, base::Color c, int x0, int x1, int y, std::string_view s);
// Greedy wrap at the places the line breaking rules allow (ui/breaks.h): white space, and between
// the characters of scripts written without spaces. A limit of 0 or less means no limit. A cut
// last line ends in "…". A line whose own direction differs from its paragraph's starts with the
// paragraph's direction mark.
std::vector<std::string> wrap(Face& f, std::string_view s, int width, int limit);
// Wrap without a limit in which a word wider than the width is broken between clusters, so that
// no line runs off the screen. When at is given, it receives for each line the offset in s of its
// first word, or NoWordStart for the second and later parts of a broken word: the lines from a
// word start on are exactly those that wrapping s from that offset gives.
std::vector<std::string> wrapAll(Face& f, std::string_view s, int width,
                                 std::vector<size_t>* at = nullptr);
inline constexpr size_t NoWordStart = static_cast<size_t>(-1);
// The text cut to one line of the width (wrap with a limit of 1); "" for an empty text.
std::string cut(Face& f, std::string_view s, int width);
// The text cut to the width for a name on a button: at a word where it can be, else after the
// last cluster that fits with "…", else to the clusters that fit without it. Unlike cut, even a
// single long word never comes out wider than the width, and no letter loses its marks.
std::string fitName(Face& f, std::string_view s, int width);

// A time as a date text relative to now, both shown in the zone loc. The zero time (a
// default-constructed absl::Time) gives "".
std::string When(absl::Time t, absl::Time now, absl::TimeZone loc);
// Whether t stands for "no time": the zero (default) absl::Time, or a time before year 1 AD.
bool zeroTime(absl::Time t);
// How long ago: "just now", "%d min ago", "%dh ago", "yesterday", "%dd ago".
std::string Ago(absl::Time t, absl::Time now);
// The source rectangle of the picture scaled (Catmull-Rom) to fit mw wide, or mh high.
base::Image Fit(const base::Image& pic, Rect src, int mw, int mh);
// The source rectangle of the picture scaled (Catmull-Rom) to exactly w x h.
base::Image Scale(const base::Image& pic, Rect src, int w, int h);

// A new image of the render buffer's size (W x H), all white.
base::Image blank();
// Recycle takes back an image that has been shown and is no longer needed; the next blank()
// reuses its memory.
void Recycle(base::Image&& img);

struct Row;          // ui/inbox.h
struct InboxView;    // ui/inbox.h
struct InboxLayout;  // ui/inbox.h
struct LabelRow;     // ui/inbox.h
struct LabelsLayout; // ui/inbox.h
struct MenuRow;      // ui/inbox.h
struct MenuLayout;   // ui/inbox.h
struct Doc;          // ui/doc.h
// The titles of the typed and handwriting screens: a reply's, and a new or forwarded message's.
inline constexpr std::string_view kTypeReply = "Type a reply", kHandwriteReply = "Handwrite a reply",
                                  kTypeMessage = "Type your message",
                                  kHandwriteMessage = "Handwrite your message";
struct Composed;      // ui/reply.h
struct SketchLayout;  // ui/reply.h
struct ConfirmView;   // ui/reply.h
struct ConfirmLayout; // ui/reply.h
struct AccountRow;     // ui/accounts.h
struct AccountsLayout; // ui/accounts.h
struct FieldView;      // ui/accounts.h
struct FieldLayout;    // ui/accounts.h
struct SignInView;     // ui/accounts.h
struct SignInLayout;   // ui/accounts.h
// Whether the accounts list offers renaming a tab, and whether a tap on a row now picks the
// account whose tab is renamed.
enum class RenameTabs { Hidden, Offered, Choosing };
struct SettingsView;    // ui/settings.h
struct SettingsLayout;  // ui/settings.h
struct RecipientView;    // ui/recipients.h
struct RecipientLayout;  // ui/recipients.h

// The typed-reply text wrapped into lines (ui/composetext.cpp). A reply grows and shrinks at its
// end, so a key press wraps again only from the last line it can have changed.
struct TypedLayout {
  std::string text;                // the text laid out, without the caret
  std::vector<std::string> lines;  // every wrapped line of it; the last one ends with the caret
  std::vector<size_t> paraLine;  // where in lines each paragraph (a piece between new lines) begins
  std::string lastPiece;         // the last paragraph as it was wrapped: cleaned, with the caret
  std::vector<size_t> lastAt;    // wrapAll's word starts of the last paragraph's lines
};

// The typed-reply band as drawn in cbuf (ui/compose.cpp): the layout, and the lines the band
// shows (layout.lines from first on) with each one's rows of ink, so a key press draws only the
// lines that differ. drawn is false when the band must be drawn whole (a new buffer, or the hint
// shown beside the caret).
struct TypedBand {
  TypedLayout layout;
  size_t first = 0;
  std::vector<Rect> ink;
  bool drawn = false;
};

// The article's text sizes, from the smallest; the second is the one the layout was designed at.
inline constexpr int kTextSteps = 4;

// Holds the fonts and the caches of every screen. Move-only; no lock of its own (it is used
// under the application lock).
struct Renderer {
  // Fetches a decoded picture by name; null when there is none.
  std::function<std::shared_ptr<const base::Image>(const std::string&)> Load;
  std::map<std::string, base::Image> thumbs;

  std::shared_ptr<ftLib> lib;
  std::unique_ptr<Face> glyphs;  // the regular face and its fallback, for clean's glyph lookups
  std::unique_ptr<Face> mast, date, head, sum, meta, metaB, btn, num, mastS, artTitle, body, bodyHead,
      note, libT, fromB, fromR, subjB, subjR, snip;

  // The article's text size, 1 to kTextSteps; 2 is the size every other screen's text is made
  // for. Articles laid out after a change use it; the caller lays an open one out again.
  int TextSize = 2;
  // The article's reading face at a text size (0: the current one): body or bodyHead at size 2,
  // else a face of that size kept in sized.
  Face& articleFace(bool heading, int size = 0);
  // A length of the article's text (a line's height, the space above it) at a text size (0: the
  // current one).
  int textScaled(int px, int size = 0) const;
  // The same face at another size, for the text size steps: made once, kept by style and pixels.
  Face& sizedFace(Style s, int px);
  Family family;      // the faces' data, for the faces made later at other sizes
  bool forMove = false;  // the faces were sized for the Move
  std::map<std::pair<int, int>, std::unique_ptr<Face>> sized;

  // Keyboard and typed-reply caches; they depend on the geometry and are dropped by Reset.
  std::optional<std::map<int, base::Image>> kb;
  std::optional<base::Image> cbuf;
  // Raised whenever cbuf is built anew. A rebuilt buffer takes the old one's place at the same
  // address, so this number, not the address, tells a caller whether the image it presented
  // last is still the one on the panel.
  uint64_t cGen = 0;
  std::string cKey;
  int cLayer = -1;
  // The typed text as laid out and drawn in cbuf, so a key press wraps and draws only what it
  // changed.
  TypedBand cBand;
  Rect cReview;
  std::optional<std::map<int, std::vector<Key>>> keyCache;

  // Drops the caches that depend on the geometry.
  void Reset();
  // Makes cbuf a new blank screen with a new generation.
  base::Image& newCbuf();

  void button(base::Image& img, const Rect& r, std::string_view label, bool filled);
  Rect topBar(base::Image& img, std::string_view back, std::string_view title, std::string_view action,
              bool highlighted);
  std::pair<Rect, Rect> footer(base::Image& img, int page, int pages);
  // Draws the name at the top left, smaller when it would come within 30 pixels of limit;
  // returns where it ends.
  int masthead(base::Image& img, int limit);
  int envelope(base::Image& img, std::string_view to, std::string_view subject);
  std::string clean(std::string_view s) const;

  // The inbox (ui/inbox.h).
  std::pair<base::Image, InboxLayout> Inbox(InboxView v);
  void selectFooter(base::Image& img, InboxLayout& lay, const InboxView& v);
  void inboxRow(base::Image& img, const Row& r, const InboxView& v, int y);
  void inboxFooter(base::Image& img, InboxLayout& lay, const InboxView& v, int page);
  void inboxEmpty(base::Image& img, InboxLayout& lay, const InboxView& v);
  void statusLine(base::Image& img, const InboxView& v, int room);
  void writeButton(base::Image& img, InboxLayout& lay);

  // The mailbox chooser of one account, at a page (ui/inbox.h).
  std::pair<base::Image, LabelsLayout> Labels(std::string_view account, const std::vector<LabelRow>& rows,
                                              int page);
  // A short list of actions with a closing note; not paged (ui/inbox.h).
  std::pair<base::Image, MenuLayout> Menu(std::string_view title, const std::vector<MenuRow>& rows,
                                          std::string_view closing);
  Rect listHeader(base::Image& img, std::string_view title);

  // A message laid out as pages for the current geometry, and one page of it drawn (ui/doc.h).
  // The on-screen keyboard and the reply screens (ui/reply.h). keysFor's list stays valid until
  // Reset.
  const std::vector<Key>& keysFor(int layer, int kind);
  // Copies the keyboard of the layer and kind into the image: the whole band from KeyboardTop() down.
  void keyboard(base::Image& img, int layer, int kind);
  // The keyboard of another layer over the one in img: its keys into keys; returns its band.
  Rect relayer(base::Image& img, int layer, int kind, std::vector<Key>& keys);
  // The typed and handwriting screens are titled for a reply unless told otherwise (a new
  // message or a forward is no reply).
  Composed Compose(std::string_view to, std::string_view subject, std::string_view text, int layer,
                   std::string_view title = kTypeReply);
  std::pair<base::Image, SketchLayout> Sketch(std::string_view to, std::string_view subject,
                                              std::string_view title = kHandwriteReply);
  std::pair<base::Image, ConfirmLayout> Confirm(const ConfirmView& v);

  Doc NewDoc(std::string_view title, std::string_view source, std::string_view envelope,
             const std::vector<article::Block>& blocks, std::string_view note);
  base::Image Article(const Doc& doc, int page);

  // The account screens (ui/accounts.h): the list, with the add button when canAdd; the
  // one-field entry screen with its keyboard; the Microsoft sign-in.
  std::pair<base::Image, AccountsLayout> Accounts(const std::vector<AccountRow>& rows, bool canAdd,
                                                  std::string_view note,
                                                  RenameTabs rename = RenameTabs::Hidden);
  int renameButton(base::Image& img, AccountsLayout& lay, RenameTabs rename, int y);
  std::pair<base::Image, FieldLayout> Field(const FieldView& v);
  // Brings img, which shows was as Field drew it with the layout lay, to what Field draws for v,
  // when only the typed value and the layer differ: only those parts are drawn again, and lay
  // becomes v's. Returns the rectangles changed (none when nothing did), or nothing when more
  // differs and the screen must be drawn whole.
  std::optional<std::vector<Rect>> FieldOver(base::Image& img, const FieldView& was,
                                             FieldLayout& lay, const FieldView& v);
  std::pair<base::Image, SignInLayout> SignIn(const SignInView& v);
  void accountRow(base::Image& img, const AccountRow& row, int y, AccountsLayout& lay);
  // Draws the step, the prompt and the entry box with the typed value; returns the prompt's end,
  // and sets entry to the inside of the box.
  int fieldEntry(base::Image& img, const FieldView& v, Rect* entry = nullptr);
  // Draws the typed value with its caret into the inside of an entry box, which must be white.
  void entryValue(base::Image& img, const Rect& entry, std::string_view value);
  void centred(base::Image& img, Face& f, base::Color c, int& y, std::string_view s);

  // The settings screen (ui/settings.h).
  std::pair<base::Image, SettingsLayout> Settings(const SettingsView& v);
  // The recipient screen of a new or passed-on message, with its address keyboard
  // (ui/recipients.h).
  std::pair<base::Image, RecipientLayout> Recipients(const RecipientView& v);
  // Brings img, which shows was as Recipients drew it with the layout lay, to what Recipients
  // draws for v by drawing again only the parts that differ; lay becomes v's. Returns the
  // rectangles changed (none when nothing did).
  std::vector<Rect> RecipientsOver(base::Image& img, const RecipientView& was, RecipientLayout& lay,
                                   const RecipientView& v);

  // The picture of the typing screen on the panel (recipients, subject), kept between key
  // presses so that a key draws only what it changed. Only the screen on the panel can use it,
  // so one is kept for all; it depends on the geometry and is dropped by Reset.
  std::optional<base::Image> kept;
};

// Builds all faces for the model of the current geometry.
Renderer NewRenderer(const Family& family = BuiltInFamily());

}  // namespace ui
