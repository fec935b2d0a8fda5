// The typed-reply screen: its buffer is kept while the envelope stays the same and only the text
// band is redrawn; the band shows the last lines with the caret; a rotation rebuilds everything.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "ui/composetext.h"
#include "ui/rect_print.h"
#include "ui/reply.h"
#include "ui/ui.h"

namespace ui {
namespace {

class Compose : public ::testing::Test {
 protected:
  void SetUp() override { SetupRot(PaperPro, 0); }
  void TearDown() override { SetupRot(PaperPro, 0); }
  Renderer r = NewRenderer();
};

// The rows of the image from y0 to y1, as bytes.
std::string rows(const base::Image& img, int y0, int y1) {
  return std::string(reinterpret_cast<const char*>(img.Row(y0)), static_cast<size_t>(img.stride) * (y1 - y0));
}

bool inked(const base::Image& img, Rect r) {
  for (int y = r.Y0; y < r.Y1; ++y)
    for (int x = r.X0; x < r.X1; ++x)
      if (img.At(x, y) != White) return true;
  return false;
}

// The band's line slot i: from its baseline's line pitch above to just above the next one.
Rect slot(int i) {
  int base = 365 + 58 * i;
  return {0, base - 44, Geom().W, base + 14};
}

TEST_F(Compose, SameEnvelopeKeepsTheImageAndRedrawsOnlyTheBand) {
  const Geometry& g = Geom();
  Composed a = r.Compose("ann@example.org", "Re: Minutes", "", 1);
  const base::Image* img = &a.Image;
  uint64_t gen = r.cGen;
  EXPECT_EQ(a.Layout.Back, g.BACK);
  EXPECT_FALSE(a.Layout.Review.Empty());
  EXPECT_EQ(a.Layout.Review.X1, g.W - g.M);
  EXPECT_EQ(a.Layout.Keys[0].Label, "Q");
  std::string top = rows(*img, 0, 303), kb = rows(*img, g.KT - 20, g.H);

  // A key press in the same layer: the same image, changed only inside the band.
  Composed b = r.Compose("ann@example.org", "Re: Minutes", "Hello", 1);
  EXPECT_EQ(&b.Image, img);
  EXPECT_EQ(r.cGen, gen);
  EXPECT_EQ(rows(*img, 0, 303), top);
  EXPECT_EQ(rows(*img, g.KT - 20, g.H), kb);

  // A new layer redraws the keyboard into the same image.
  Composed c = r.Compose("ann@example.org", "Re: Minutes", "Hello", 0);
  EXPECT_EQ(&c.Image, img);
  EXPECT_EQ(r.cGen, gen);
  EXPECT_EQ(c.Layout.Keys[0].Label, "q");
  EXPECT_NE(rows(*img, g.KT - 20, g.H), kb);
  base::Image lower = blank();
  r.keyboard(lower, 0, KindReply);
  EXPECT_EQ(rows(*img, g.KT - 20, g.H), rows(lower, g.KT - 20, g.H));

  // Another envelope is another buffer, keyboard included, told apart by its generation.
  Composed d = r.Compose("ann@example.org", "Re: Agenda", "Hello", 0);
  EXPECT_NE(r.cGen, gen);
  EXPECT_NE(rows(d.Image, 0, 303), top);
  EXPECT_EQ(rows(d.Image, g.KT - 20, g.H), rows(lower, g.KT - 20, g.H));
}

TEST_F(Compose, EmptyReplyShowsTheCaretWithTheHintBesideIt) {
  const Geometry& g = Geom();
  Composed a = r.Compose("ann@example.org", "Re: Minutes", "", 0);
  base::Image want = blank();
  text(want, *r.body, Black, g.M, 365, "\u2502");
  text(want, *r.body, LightGrey, g.M + 24, 365, "Tap the keys to write your reply");
  EXPECT_EQ(rows(a.Image, 303, g.KT - 20), rows(want, 303, g.KT - 20));
}

TEST_F(Compose, BandShowsTheLastLinesWithTheCaretOnTheLowest) {
  struct Case {
    const char* name;
    Device d;
    int rot, lines;
  } cases[] = {
      {"pro upright", PaperPro, 0, 16},
      {"pro landscape", PaperPro, 1, 11},
      {"move upright", PaperProMove, 0, 16},
      {"move landscape", PaperProMove, 1, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetupRot(c.d, 0);
    Renderer rr = NewRenderer();
    SetupRot(c.d, c.rot);
    const Geometry& g = Geom();
    EXPECT_EQ(BandLines(), c.lines);

    std::string text;
    for (int i = 0; i < c.lines + 4; ++i) text += "line " + std::to_string(i) + "\n";
    text += "last";
    Composed a = rr.Compose("ann@example.org", "Re: Minutes", text, 0);
    base::Image want = blank();
    ui::text(want, *rr.body, Black, g.M, 365 + 58 * (c.lines - 1), "last\u2502");
    // From the lowest slot down, the band holds the caret's line and nothing else.
    int low = slot(c.lines - 1).Y0;
    EXPECT_EQ(rows(a.Image, low, g.KT - 20), rows(want, low, g.KT - 20));
    for (int i = 0; i < c.lines - 1; ++i) EXPECT_TRUE(inked(a.Image, slot(i))) << i;

    // A short text leaves the lower slots empty, even after a longer one.
    Composed b = rr.Compose("ann@example.org", "Re: Minutes", "one\ntwo", 0);
    EXPECT_TRUE(inked(b.Image, slot(1)));
    EXPECT_FALSE(inked(b.Image, {0, slot(3).Y0, g.W, g.KT - 20}));
  }
}

TEST_F(Compose, KeyPressesGiveTheSamePictureAsAWholeRedraw) {
  // Only the lines a key press changes are redrawn; whatever the edit (typing, new lines that
  // scroll the band, a word moving to the next line, deleting back to nothing), the band must
  // end up as if drawn whole.
  for (Device d : {PaperProMove, PaperPro}) {
    SetupRot(d, 0);
    Renderer typing = NewRenderer(), whole = NewRenderer();
    SetupRot(d, 1);
    const Geometry& g = Geom();
    std::vector<std::string> steps;
    std::string script =
        "Dear Ann,\n\nthanks! The quick brown fox jumps over the lazy dog, again and again and "
        "again until "
        "the line wraps.\nOne\nTwo\nThree\nÅngström jumped; quietly. Then a longer paragraph "
        "follows, long "
        "enough to fill the band of the larger tablet too, so that a word moving to a new line "
        "scrolls it.";
    for (size_t i = 1; i <= script.size(); ++i)
      if ((script[i - 1] & 0xC0) != 0x80 && (i == script.size() || (script[i] & 0xC0) != 0x80))
        steps.push_back(script.substr(0, i));
    for (size_t i = script.size(); i-- > 0;)
      if ((script[i] & 0xC0) != 0x80) steps.push_back(script.substr(0, i));
    steps.push_back("Again");
    typing.Compose("ann@example.org", "Re: Minutes", "", 0);
    base::Image before = *typing.cbuf;
    for (const std::string& t : steps) {
      SCOPED_TRACE(testing::Message() << (d == PaperPro ? "pro: " : "move: ") << t);
      Composed c = typing.Compose("ann@example.org", "Re: Minutes", t, 0);
      const base::Image& got = c.Image;
      whole.cBand = {};  // nothing known of the text or the band: wrapped and drawn whole
      const base::Image& want = whole.Compose("ann@example.org", "Re: Minutes", t, 0).Image;
      ASSERT_TRUE(std::equal(got.Row(303), got.Row(g.KT - 20), want.Row(303)));
      // Only the rows said to have changed may differ from the picture before: the caller
      // presents just those.
      for (int y = 303; y < g.KT - 20; ++y) {
        if (y >= c.Changed.Y0 && y < c.Changed.Y1) continue;
        ASSERT_TRUE(std::equal(got.Row(y), got.Row(y) + got.stride, before.Row(y))) << "row " << y;
      }
      std::copy(got.Row(303), got.Row(g.KT - 20), before.Row(303));
    }
  }
}

bool operator==(const TypedLayout& a, const TypedLayout& b) {
  return a.text == b.text && a.lines == b.lines && a.paraLine == b.paraLine &&
         a.lastPiece == b.lastPiece && a.lastAt == b.lastAt;
}

TEST_F(Compose, WrappingAfterAnEditGivesWhatWrappingFromNothingDoes) {
  // Each case is a run of edits; after every one, the lines kept from the previous layout and
  // those wrapped again must be exactly the lines of a layout made from nothing.
  const std::string para =
      "The quick brown fox jumps over the lazy dog and keeps running until the line wraps twice";
  const std::string word(120, 'w');
  auto typedOut =
      [](const std::string& s) {  // typed one byte at a time, then deleted back to nothing
        std::vector<std::string> v;
        for (size_t i = 0; i <= s.size(); ++i) v.push_back(s.substr(0, i));
        for (size_t i = s.size(); i-- > 0;) v.push_back(s.substr(0, i));
        return v;
      };
  struct Case {
    const char* name;
    std::vector<std::string> edits;
  } cases[] = {
      {"typing and deleting across line starts", typedOut(para)},
      {"deleting across paragraph breaks",
       {"One\n\nTwo", "One\n\nTw", "One\n\n", "One\n", "One", "One\n\n"}},
      {"a word wider than the line, grown and cut",
       {"x " + word, "x " + word + word, "x " + word + word + " y", "x " + word}},
      {"spaces at the wrap point", {para + " ", para + "   ", para + "  z", para}},
      {"characters the cleaner drops or turns into spaces",
       {"tab\there\u00adsoft", "tab\there\u00adsoft\u00a0hard", "tab\there\u00ads", "tab"}},
      {"an edit before the end",
       {para + "\nsecond\nthird", para + "\nsec\nthird", "Other" + para.substr(5) + "\nthird"}},
      {"the same text again", {para, para, ""}},
      // Pieces that hold across a space, and lines that end between characters.
      {"closing marks set off by spaces",
       typedOut("Bonjour à tous ! La réunion de mardi tient-elle toujours ? Merci et à bientôt !")},
      {"accented letters of the keyboard typed and deleted",
       typedOut("Zażółć gęślą jaźń, Příliš žluťoučký kůň. Øl og blåbær für 20 € oder £5: Œuvre, İstanbul, ığ")},
      {"one accent swapped for another of the same lead byte", {"café", "cafè", "cafÈ", "caf"}},
      {"Japanese typed and deleted", typedOut("会議は来週の火曜日に変更になりました。資料は前日までに送ります、よろしくお願いします。")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TypedLayout prev;
    for (const std::string& t : c.edits) {
      SCOPED_TRACE(t);
      TypedLayout got = LayOut(r, prev, t), want = LayOut(r, {}, t);
      ASSERT_TRUE(got == want) << got.lines.size() << " lines against " << want.lines.size();
      prev = std::move(got);
    }
  }
}

TEST_F(Compose, AWordWiderThanTheScreenIsBrokenInsteadOfRunningOffIt) {
  const Geometry& g = Geom();
  std::string word(300, 'w');
  int width = g.W - 2 * g.M;
  std::vector<std::string> lines = wrapAll(*r.body, "to " + word + " end", width);
  ASSERT_GE(lines.size(), 4u);
  std::string joined;
  for (const std::string& l : lines) {
    EXPECT_LE(r.body->Width(l), width) << l;
    joined += l + "|";
  }
  EXPECT_TRUE(joined.starts_with("to|w")) << joined;
  EXPECT_TRUE(joined.ends_with("w|end|")) << joined;

  Composed a = r.Compose("ann@example.org", "Re: Minutes", word, 0);
  EXPECT_FALSE(inked(a.Image, {g.W - g.M + 8, 303, g.W, g.KT - 20}));
  EXPECT_TRUE(inked(a.Image, slot(2)));
}

TEST_F(Compose, ResetRebuildsTheScreenForTheNewOrientation) {
  Composed a = r.Compose("ann@example.org", "Re: Minutes", "Hi", 0);
  EXPECT_EQ(a.Image.width, 1620);
  uint64_t gen = r.cGen;
  r.Reset();
  SetupRot(PaperPro, 1);
  const Geometry& g = Geom();
  Composed b = r.Compose("ann@example.org", "Re: Minutes", "Hi", 0);
  EXPECT_NE(r.cGen, gen);
  EXPECT_EQ(b.Image.width, 2160);
  EXPECT_EQ(static_cast<const Rect&>(b.Layout.Keys[0]), static_cast<const Rect&>(KeysFor(0, KindReply)[0]));
  EXPECT_EQ(b.Layout.Keys[0].Y0, 1020 + 5);
  EXPECT_EQ(b.Image.At(g.W / 2, g.KT - 20), Black);  // the keyboard drawn at its new top
  EXPECT_EQ(b.Layout.Review.X1, g.W - g.M);
}

}  // namespace
}  // namespace ui
