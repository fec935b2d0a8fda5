#include <absl/time/civil_time.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "base/utf8.h"
#include "base/zerotime.h"
#include "ui/breaks.h"
#include "ui/renderer_suite.h"
#include "ui/text.h"
#include "ui/ui.h"
#include "ui/rect_print.h"

namespace ui {
namespace {

using Text = RendererSuite;

TEST_F(Text, WrapFillsLinesAndCutsTheLastOne) {
  Face& f = *r_->body;
  const int two = f.Width("alpha beta");
  struct Case {
    std::string in;
    int width, limit;
    std::vector<std::string> want;
  };
  const Case cases[] = {
      {"alpha beta gamma", two, 0, {"alpha beta", "gamma"}},
      {"alpha beta gamma", two, 1, {"alpha…"}},  // "alpha beta…" is too wide
      {"alpha beta gamma", f.Width("alpha beta…"), 1, {"alpha beta…"}},
      {"  alpha\t\nbeta   gamma ", two, 0, {"alpha beta", "gamma"}},  // runs of white space
      {"one, two three", f.Width("one, two"), 1, {"one…"}},             // trailing comma goes
      {"aa aa aa aa aa", f.Width("aa aa"), 2, {"aa aa", "aa…"}},
      {"aa aa aa aa", f.Width("aa aa aa…"), 2, {"aa aa aa", "aa"}},  // the last word fits: no cut
      {"a b c d", f.Width("a b c d"), 1, {"a b c d"}},  // everything fits: no cut
      {"Unbreakablewordthatiswide", 20, 0, {"Unbreakablewordthatiswide"}},
      {"Unbreakablewordthatiswide more", 20, 1, {"Unbreakablewordthatiswide…"}},
      {"", 100, 1, {}},
      {"   \t ", 100, 0, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(wrap(f, c.in, c.width, c.limit), c.want) << c.in << " / " << c.limit;
  EXPECT_EQ(cut(f, "", 100), "");
}

TEST_F(Text, FitNameCutsOnlyBetweenClusters) {
  Face& f = *r_->body;
  // Single words, so every cut falls inside one: letters with stacked marks, conjuncts, joined
  // letters with vowel marks, and plain Latin.
  const std::string names[] = {"น้ำใจดีที่สุดเลยครับ", "प्रियाशर्माकीछुट्टियाँ", "مُحَمَّدٌالعَرَبِيُّ",
                               "Unbreakablewordthatiswide"};
  for (const std::string& name : names) {
    const std::vector<size_t> ends = ClusterEnds(name);
    const int whole = f.Width(name);
    for (int width = 1; width < whole; width += 4) {
      const std::string got = fitName(f, name, width);
      EXPECT_LE(f.Width(got), width) << name << " / " << width;
      std::string kept = got;
      if (kept.ends_with("…")) kept.resize(kept.size() - std::string_view("…").size());
      ASSERT_TRUE(name.starts_with(kept)) << got;
      EXPECT_TRUE(kept.empty() || std::find(ends.begin(), ends.end(), kept.size()) != ends.end())
          << name << " / " << width << ": " << got;
    }
    EXPECT_EQ(fitName(f, name, whole), name);
  }
}

TEST_F(Text, CleanReplacesDropsAndFilters) {
  struct Case {
    std::string in, want;
  };
  const Case cases[] = {
      {"soft\u00ADhyphen and\u00A0space", "softhyphen and space"},
      {"tab\there\nline", "tab here line"},
      {"en\u2002em\u2003thin\u2009narrow\u202F.", "en em thin narrow ."},
      {"zero\u200Bwidth\u200C\u200Djoin\uFEFF", "zerowidth\u200C\u200Djoin"},  // joiners shape
      {"emoji 🚀 kept", "emoji 🚀 kept"},  // drawn as a box, not dropped
      {"ctrl\x01\x7F\r!", "ctrl!"},
      {"bad \xC3\x28 byte", "bad \uFFFD( byte"},        // invalid bytes become U+FFFD, which the font has
      {"cut \xE2\x82", "cut \uFFFD\uFFFD"},              // a sequence ended early
      {"overlong \xC0\xAF", "overlong \uFFFD\uFFFD"},
      {"Ελληνικά Русский …·—•│", "Ελληνικά Русский …·—•│"},
  };
  for (const Case& c : cases) EXPECT_EQ(r_->clean(c.in), c.want) << c.in;
}

// Every face must hold every character the screens draw, and the letters of the three scripts.
TEST_F(Text, FacesCoverTheScreensCharacters) {
  const char32_t needed[] = {U'…', U'·', U'—', U'•', U'│', U'→', U'é', U'ß', U'Ł', U'Ω', U'ά', U'ж', U'Ё', 0xFFFD};
  for (Face* f : {r_->glyphs.get(), r_->mast.get(), r_->note.get()}) {  // regular, bold, italic
    for (char32_t c : needed) EXPECT_TRUE(f->Has(c)) << std::hex << static_cast<uint32_t>(c);
    EXPECT_FALSE(f->Has(U'🚀'));
  }
}

// Words of the languages mail arrives in, and the symbols it commonly holds, come through clean
// whole and are drawn from real glyphs in every style: none is dropped or shown as a box.
TEST_F(Text, WordsOfManyLanguagesAreDrawnWhole) {
  const std::string words[] = {
      "Tiếng Việt: Cảm ơn bạn rất nhiều, hẹn gặp lại ở Đà Nẵng",  // Vietnamese
      "Mulțumesc, ședință în București",                          // Romanian (comma below)
      "Teşekkürler, İstanbul’da görüşmek üzere; ₺250",             // Turkish
      "Zażółć gęślą jaźń, Łódź",                                  // Polish
      "Příliš žluťoučký kůň úpěl ďábelské ódy",                   // Czech
      "Árvíztűrő tükörfúrógép, Győr",                             // Hungarian
      "Þetta reddast, sæl og blessuð, Ðóra",                      // Icelandic
      "GROẞE STRAẞE, große Straße, Grüße",                        // German with the capital sharp s
      "Καλημέρα, ευχαριστώ πολύ",                                 // Greek
      "Здравствуйте, спасибо, Ёжик, Україна, Ђорђе",              // Cyrillic
      "→ € ₹ № • … – — ← ↑ ↓ ✓ ✔ │ ┼ ■ ★ ☎ ♥ ∞ ≈ ≠ ≤ ≥ ± × ÷ ° ™ © ®",  // symbols
      "£ ¥ ₽ ₩ ₪ ₫ ₴ ₿ ¢ ‰ ′ ″ ‹ › « » „ “ ” ‚ ‘ ’ ½ ¼ ²",
  };
  base::Image img = blank();
  for (const std::string& w : words) {
    EXPECT_EQ(r_->clean(w), w);
    for (Face* f : {r_->body.get(), r_->bodyHead.get(), r_->note.get()}) {
      for (size_t i = 0; i < w.size();) {
        char32_t c = base::NextChar(w, i);
        if (c == ' ') continue;
        EXPECT_TRUE(f->Has(c)) << w << ": U+" << std::hex << static_cast<uint32_t>(c);
        EXPECT_GT(f->glyph(c).w, 0) << w << ": U+" << std::hex << static_cast<uint32_t>(c);  // ink, not a gap
      }
      text(img, *f, Black, 10, 100, w);
    }
  }
  // What no built-in font has is kept, to be drawn as a box.
  EXPECT_EQ(r_->clean("a🚀b 一 c\U0010FFFD"), "a🚀b 一 c\U0010FFFD");
}

// A character the family lacks is drawn and measured by the symbol font, exactly as that font
// alone would draw and measure it; the family's own letters are untouched by the fallback.
TEST_F(Text, FallbackDrawsAndMeasuresWithTheFontThatHasTheCharacter) {
  const Family fam = BuiltInFamily();
  auto own = face(r_->lib, fam.regular, 41);
  auto symbols = face(r_->lib, fam.fallback, 41);
  Face& both = *r_->body;  // regular 41 with the fallback behind it
  ASSERT_EQ(both.Size(), 41);
  ASSERT_FALSE(own->Has(U'→'));
  for (std::string s : {"→", "│", "✓"}) {
    EXPECT_EQ(both.Advance(s), symbols->Advance(s)) << s;
    base::Image a = base::Image::Filled(80, 80, White), b = a;
    text(a, both, Black, 10, 60, s);
    text(b, *symbols, Black, 10, 60, s);
    EXPECT_EQ(a.pix, b.pix) << s;
    EXPECT_NE(a.pix, base::Image::Filled(80, 80, White).pix) << s;
  }
  EXPECT_EQ(both.Advance("Hà Nội"), own->Advance("Hà Nội"));
  EXPECT_EQ(both.Advance("a → b"), own->Advance("a ") + symbols->Advance("→") + own->Advance(" b"));
}

// The fonts are part of the tablet's one executable: the family stays within 2.5 MB of it, and
// with the faces of the other scripts (the CJK one is most of it) within 8 MB.
TEST(Fonts, BuiltInFontsStayWithinTheirShareOfTheProgram) {
  size_t total = 0;
  for (Style s : {Style::Regular, Style::Bold, Style::Italic, Style::Fallback}) total += FontData(s).size();
  EXPECT_LE(total, 2'500'000u);
  EXPECT_GT(FontData(Style::Fallback).size(), 0u);
  for (size_t i = 0; i < kScripts; ++i) {
    EXPECT_GT(ScriptFontData(static_cast<Script>(i)).size(), 0u) << i;
    total += ScriptFontData(static_cast<Script>(i)).size();
  }
  EXPECT_LE(total, 8'000'000u);
}

// In prose "well-known" and "3–4" must not look alike: hyphen, en dash and em dash differ.
TEST_F(Text, HyphenAndDashesDifferInWidth) {
  for (Face* f : {r_->body.get(), r_->bodyHead.get(), r_->note.get(), r_->meta.get(), r_->snip.get()}) {
    const long hyphen = f->Advance("-"), en = f->Advance("–"), em = f->Advance("—");
    EXPECT_LT(hyphen, en) << f->Size();
    EXPECT_LT(en, em) << f->Size();
  }
}

TEST_F(Text, UpperCoversTheScriptsOfTheFont) {
  EXPECT_EQ(upper("inbox ölçü straße ǆ"), "INBOX ÖLÇÜ STRAßE ǆ");
  EXPECT_EQ(upper("ελληνικά σας"), "ΕΛΛΗΝΙΚΆ ΣΑΣ");
  EXPECT_EQ(upper("русский ёж ґ"), "РУССКИЙ ЁЖ Ґ");
  EXPECT_EQ(upper("łódź ĳ"), "ŁÓDŹ Ĳ");
}

TEST(When, DatesRelativeToNow) {
  absl::TimeZone loc = absl::FixedTimeZone(3600);  // one hour east of UTC
  auto t = [&](int y, int mo, int d, int h, int mi) { return absl::FromCivil(absl::CivilMinute(y, mo, d, h, mi), loc); };
  absl::Time now = t(2026, 3, 3, 0, 1);  // a Tuesday, just after midnight
  struct Case {
    absl::Time at;
    std::string want;
  };
  const Case cases[] = {
      {base::kZeroTime, ""},
      {absl::UnixEpoch(), "Jan 1, 1970"},
      {t(2026, 3, 3, 0, 0), "12:00 AM"},
      {t(2026, 3, 3, 12, 30), "12:30 PM"},           // later the same day
      {t(2026, 3, 2, 23, 59), "Mon 11:59 PM"},       // yesterday, two minutes ago
      {now - absl::Hours(144) + absl::Minutes(1), "Wed 12:02 AM"},
      {now - absl::Hours(144), "Feb 25"},            // six days is no longer "this week"
      {t(2026, 3, 10, 9, 0), "Mar 10"},              // in the future
      {t(2025, 12, 31, 23, 0), "Dec 31, 2025"},
      // Shown in now's zone: 23:30 UTC is already the next day here.
      {absl::FromCivil(absl::CivilMinute(2026, 3, 2, 23, 30), absl::UTCTimeZone()), "12:30 AM"},
  };
  for (const Case& c : cases) EXPECT_EQ(When(c.at, now, loc), c.want) << c.want;
}

TEST(Ago, UnitBoundaries) {
  absl::Time now = absl::FromUnixSeconds(1'800'000'000);
  struct Case {
    absl::Duration d;
    std::string want;
  };
  const Case cases[] = {
      {absl::Seconds(-30), "just now"},          {absl::Seconds(119), "just now"},
      {absl::Seconds(120), "2 min ago"},         {absl::Minutes(59) + absl::Seconds(59), "59 min ago"},
      {absl::Hours(1), "1h ago"},                {absl::Hours(24) - absl::Seconds(1), "23h ago"},
      {absl::Hours(24), "yesterday"},            {absl::Hours(47), "yesterday"},
      {absl::Hours(48), "2d ago"},               {absl::Hours(24 * 30 + 23), "30d ago"},
  };
  for (const Case& c : cases) EXPECT_EQ(Ago(now - c.d, now), c.want) << c.want;
}

TEST(Fit, SizesAndScaling) {
  base::Image pic = base::Image::Filled(100, 50, base::Color{10, 200, 30, 255});
  struct Case {
    Rect src;
    int mw, mh, w, h;
  };
  const Case cases[] = {
      {{0, 0, 100, 50}, 40, 100, 40, 20},   // width-bound
      {{0, 0, 100, 50}, 400, 30, 60, 30},   // height-bound
      {{0, 0, 100, 50}, 300, 300, 300, 150},  // enlarged
      {{10, 10, 10, 10}, 5, 5, 5, 5},        // an empty source counts as 1 x 1
      {{0, 0, 100, 1}, 10, 10, 10, 1},       // never thinner than a pixel
  };
  for (const Case& c : cases) {
    base::Image out = Fit(pic, c.src, c.mw, c.mh);
    EXPECT_EQ(out.width, c.w);
    EXPECT_EQ(out.height, c.h);
  }
  // A uniform picture stays uniform: the kernel's weights add up to one.
  base::Image out = Fit(pic, {0, 0, 100, 50}, 37, 100);
  for (int y = 0; y < out.height; ++y)
    for (int x = 0; x < out.width; ++x) ASSERT_EQ(out.At(x, y), (base::Color{10, 200, 30, 255}));
  // A source rectangle reaching outside the picture reads only what is there.
  EXPECT_EQ(Fit(pic, {-50, -50, 500, 500}, 20, 20).width, 20);
}

TEST_F(Text, FooterTopBarAndEnvelope) {
  const Geometry& g = Geom();
  base::Image img = blank();
  auto [prev, next] = r_->footer(img, 0, 1);
  EXPECT_TRUE(prev == Rect{} && next == Rect{});
  std::tie(prev, next) = r_->footer(img, 1, 3);
  EXPECT_EQ(prev, (Rect{g.M, g.H - 136, g.M + 250, g.H - 50}));
  EXPECT_EQ(next, (Rect{g.W - g.M - 250, g.H - 136, g.W - g.M, g.H - 50}));
  EXPECT_EQ(r_->topBar(img, "< BACK", "title", "", false), Rect{});
  int w = r_->btn->Width("SEND");
  EXPECT_EQ(r_->topBar(img, "< BACK", "title", "SEND", true), (Rect{g.W - g.M - w - 70, 64, g.W - g.M, 150}));
  EXPECT_EQ(img.At(g.W - g.M - 10, 70), Red);  // highlighted action
  EXPECT_EQ(r_->envelope(img, "someone@example.org", "Re: hello"), 301);
  EXPECT_EQ(img.At(g.M + 5, 300), LightGrey);
}

// Drawing the same texts again must not rasterise a single glyph more.
TEST_F(Text, GlyphsAreRenderedOnce) {
  base::Image img = blank();
  text(img, *r_->body, Black, 10, 100, "Glyph cache: Ελληνικά, Русский…");
  size_t n = r_->body->Rendered();
  EXPECT_GT(n, 0u);
  for (int i = 0; i < 3; ++i) text(img, *r_->body, Black, 10, 200, "Glyph cache: Ελληνικά, Русский…");
  EXPECT_EQ(r_->body->Width("Русский Glyph"), r_->body->Width("Русский Glyph"));
  EXPECT_EQ(r_->body->Rendered(), n);
  // Characters no font has share the first font's missing-glyph box: one glyph for them all.
  std::string missing;
  for (char32_t c = 0x1F680; c < 0x1F680 + 100; ++c) base::AppendChar(missing, c);
  text(img, *r_->body, Black, 10, 300, missing);
  EXPECT_LE(r_->body->Rendered(), n + 1);
}

// Thousands of distinct ideographs (a long Chinese letter) keep the caches within their limits.
TEST_F(Text, CachesStayWithinTheirByteLimits) {
  auto f = face(r_->lib, FontData(Style::Regular), 45, FontData(Style::Fallback), BuiltInFamily().scripts);
  base::Image img = blank();
  for (char32_t from = 0x4E00; from < 0x4E00 + 6000; from += 30) {
    std::string line;
    for (char32_t c = from; c < from + 30; ++c) base::AppendChar(line, c);
    text(img, *f, Black, 10, 100, line);
    ASSERT_LE(f->CachedBytes(), Face::kGlyphBytes + Face::kShapedBytes + 200'000) << static_cast<uint32_t>(from);
  }
  EXPECT_GE(f->Rendered(), 6000u);
}

TEST_F(Text, DrawingIsClippedToTheImage) {
  base::Image img = base::Image::Filled(50, 40, White);
  for (auto [x, y] : {std::pair{-30, 20}, {40, 10}, {10, -5}, {10, 80}, {-100000, 20}, {100000, 20}})
    text(img, *r_->mast, Black, x, y, "WWWW gjpq");
  fill(img, -10, -10, 1000, 5, Red);
  fill(img, 30, 30, 20, 20, Black);  // corners in either order
  EXPECT_EQ(img.At(0, 0), Red);
  EXPECT_EQ(img.At(49, 4), Red);
  EXPECT_EQ(img.At(25, 25), Black);
  EXPECT_EQ(img.At(30, 30), White);  // half-open
  EXPECT_EQ(img.pix.size(), 50u * 40u * 4u);
}

}  // namespace
}  // namespace ui
