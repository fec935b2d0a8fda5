// The mail store: mail.json's exact bytes and its loading rules, stored pictures and PDFs (sizes,
// transparency, limits, names, permissions), and pruning.
#include <gtest/gtest.h>
#include <png.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "absl/time/civil_time.h"
#include "base/files.h"
#include "pdfout/jpeg.h"
#include "store/codec.h"
#include "store/folder.h"
#include "store/store.h"
#include "store/stored.h"
#include "testing/pictures.h"
#include "testing/servers.h"

namespace store {
namespace {

namespace fs = std::filesystem;
using testkit::jpeg;
using testkit::mode;

// Civil fields are read in UTC, so the expected instants do not depend on the machine's time zone.
absl::Time utcTime(int y, int mo, int d, int h, int mi, int s) {
  return absl::FromCivil(absl::CivilSecond(y, mo, d, h, mi, s), absl::UTCTimeZone());
}

// An RGBA PNG: the left half transparent, the right half opaque black.
std::string halfClearPNG(int w, int h) {
  base::Image img = base::Image::New(w, h);
  for (int y = 0; y < h; y++)
    for (int x = w / 2; x < w; x++) img.Set(x, y, {0, 0, 0, 255});
  png_image pi{};
  pi.version = PNG_IMAGE_VERSION;
  pi.width = w;
  pi.height = h;
  pi.format = PNG_FORMAT_RGBA;
  // The first call, with a null buffer, only reports the size needed. The second fills a buffer of
  // that size, and the resize trims it to the bytes actually written.
  png_alloc_size_t size = 0;
  EXPECT_TRUE(png_image_write_to_memory(&pi, nullptr, &size, 0, img.pix.data(), img.stride, nullptr));
  std::string out(size, '\0');
  EXPECT_TRUE(png_image_write_to_memory(&pi, out.data(), &size, 0, img.pix.data(), img.stride, nullptr));
  out.resize(size);
  return out;
}

// A PNG whose header claims w x h; the pixels are missing, which only a decoder would notice.
std::string pngHeaderOnly(uint32_t w, uint32_t h) {
  // After the 8-byte signature come the IHDR chunk's length and type, so the width sits in bytes
  // 16 to 19 and the height in bytes 20 to 23, both big-endian. For example, w = 8000 is
  // 0x00001F40, written as 00 00 1F 40.
  std::string s = halfClearPNG(2, 2);
  for (int i = 0; i < 4; i++) {
    s[16 + i] = static_cast<char>(w >> (24 - 8 * i));
    s[20 + i] = static_cast<char>(h >> (24 - 8 * i));
  }
  return s;
}

// Pins the cache byte for byte: members in a fixed order, false or empty message fields left out,
// the zero time written as year 1, and an empty box's list written as null.
TEST(StoreJSON, SmallCacheInExactBytes) {
  saved s;
  // The 250 ms are written as ".25", with trailing zeros dropped.
  s.Updated = utcTime(2026, 12, 15, 9, 30, 0) + absl::Milliseconds(250);
  box& b = s.Boxes[boxKey("ann@example.org", "")];
  b.Validity = 7;
  Msg m;
  m.UID = 42;
  m.From = "Ann \"A\" <&>";
  m.Subject = "Tabs\tand\nlines \u00e9";
  m.Date = utcTime(2026, 1, 2, 3, 4, 5);
  m.Unread = true;
  m.Answered = true;
  // Blocks are Heading, Image and Text in that order; a plain block with no image writes only its
  // Text.
  m.Blocks = {{false, "", "Hello"}, {false, "/d/img/x.jpg", "cap"}};
  m.Files = {{"a.pdf", "/d/files/y.pdf"}};
  m.Links = {{"Report", "https://example.org/r.pdf"}};
  m.Saved = {{"email", true}};
  m.To = {"ann@example.org"};
  m.Cc = {"bo@example.org", "cy@example.org"};
  m.HasBody = true;
  b.Msgs.push_back(m);
  Msg bare;
  bare.UID = 1;
  b.Msgs.push_back(bare);
  // Indexing alone creates the box, which is then written with Validity 0 and null Msgs.
  s.Boxes[boxKey("ann@example.org", "Old")];  // an empty mailbox
  s.Labels["ann@example.org"] = {{"INBOX", "Inbox", imap::BoxKind::Inbox}};
  s.Current["ann@example.org"] = "Old";

  const std::string want =
      R"({"Version":5,"Updated":"2026-12-15T09:30:00.25Z","Boxes":{)"
      R"("ann@example.org\u0000INBOX":{"Validity":7,"Msgs":[)"
      R"({"UID":42,"From":"Ann \"A\" \u003c\u0026\u003e","Subject":"Tabs\tand\nlines )"
      "\u00e9"
      R"(","Date":"2026-01-02T03:04:05Z","Unread":true,"Answered":true,)"
      R"("Blocks":[{"Text":"Hello"},{"Image":"/d/img/x.jpg","Text":"cap"}],)"
      R"("Files":[{"Name":"a.pdf","Path":"/d/files/y.pdf"}],)"
      R"("Links":[{"Text":"Report","URL":"https://example.org/r.pdf"}],)"
      R"("Saved":{"email":true},"To":["ann@example.org"],"Cc":["bo@example.org","cy@example.org"],)"
      R"("Replied":"0001-01-01T00:00:00Z","HasBody":true},)"
      R"({"UID":1,"From":"","Subject":"","Date":"0001-01-01T00:00:00Z","Replied":"0001-01-01T00:00:00Z"}]},)"
      R"("ann@example.org\u0000Old":{"Validity":0,"Msgs":null}},)"
      R"("Labels":{"ann@example.org":[{"Name":"INBOX","Label":"Inbox","Kind":0}]},)"
      R"("Current":{"ann@example.org":"Old"}})";
  EXPECT_EQ(encodeSaved(s), want);

  // What is written reads back the same; the NUL of the box keys survives.
  saved back = decodeSaved(want);
  EXPECT_EQ(encodeSaved(back), want);
  // The length of 21 keeps the embedded NUL that a plain C string would cut off.
  ASSERT_TRUE(back.Boxes.contains(std::string("ann@example.org\0INBOX", 21)));
  EXPECT_EQ(back.Boxes.begin()->second.Msgs[0].Date, m.Date);
  // A Date written as year 1 reads back as the zero time.
  EXPECT_EQ(back.Boxes.begin()->second.Msgs[1].Date, base::kZeroTime);
  EXPECT_EQ(back.Boxes.begin()->second.Msgs[0].Cc, m.Cc);
  EXPECT_TRUE(back.Boxes.begin()->second.Msgs[0].Answered);

  // A message really sent at the Unix epoch keeps its date.
  saved epoch;
  Msg old;
  // Only year 1 stands for no date, so an epoch date must be written out as 1970 and not left out.
  old.Date = absl::UnixEpoch();
  epoch.Boxes[boxKey("ann@example.org", "INBOX")].Msgs.push_back(old);
  std::string text = encodeSaved(epoch);
  EXPECT_NE(text.find(R"("Date":"1970-01-01T00:00:00Z")"), std::string::npos) << text;
  EXPECT_EQ(decodeSaved(text).Boxes.begin()->second.Msgs[0].Date, absl::UnixEpoch());
}

// The invalid byte 0xff is replaced with U+FFFD (EF BF BD) when written. The control byte 0x01 is
// escaped when written and restored when read.
TEST(StoreJSON, InvalidTextIsWrittenAsValidJSON) {
  saved s;
  Msg m;
  m.Subject = std::string("bad \xff byte and \x01");
  s.Boxes["k"].Msgs.push_back(m);
  std::string text = encodeSaved(s);
  EXPECT_NE(text.find("bad \xef\xbf\xbd byte and \\u0001"), std::string::npos) << text;
  EXPECT_EQ(decodeSaved(text).Boxes["k"].Msgs[0].Subject, "bad \xef\xbf\xbd byte and \x01");
}

// The reader reuses one buffer for every text and number it meets: a long text, one holding a
// NUL, then short texts and numbers after them must each read as written, with nothing left over
// from the one before.
TEST(StoreJSON, LongTextsThenShortValuesReadBackWhole) {
  saved s;
  box& b = s.Boxes["k"];
  // The largest 32-bit value must come back whole through the shared buffer.
  b.Validity = 4294967295u;
  for (uint32_t uid : {123456789u, 7u}) {
    Msg m;
    m.UID = uid;
    // The length of 13 includes the NUL inside the literal.
    m.Subject = std::string("nul \0 inside", 13) + std::string(5000, 'x') + "\u00e9\"end\"";
    // A 70000-byte text comes before "z" and an empty heading, so a buffer grown for the long one
    // must still yield each short one exactly.
    m.Blocks = {{false, "", std::string(70000, 'y') + "\n\t\\"}, {false, "", "z"}, {true, "", ""}};
    m.From = "a";
    m.To = {std::string(300, 'w'), "b@c.org"};
    b.Msgs.push_back(m);
  }
  const std::string text = encodeSaved(s);
  saved back = decodeSaved(text);
  ASSERT_EQ(back.Boxes.size(), 1u);
  EXPECT_EQ(back.Boxes["k"], b);
  EXPECT_EQ(encodeSaved(back), text);

  // A number read right after a longer run of digits.
  saved n = decodeSaved(R"({"Version":5,"Boxes":{"k":{"Msgs":[{"99999999":0,"UID":7}]}}})");
  ASSERT_EQ(n.Boxes["k"].Msgs.size(), 1u);
  EXPECT_EQ(n.Boxes["k"].Msgs[0].UID, 7u);
}

// Any failure here gives the empty cache, never part of one. Null lists, tables and message fields
// count as empty, while a null message or address, a negative or oversized UID, a string or
// fractional version, or trailing text rejects the whole file.
TEST(StoreJSON, LoadingRules) {
  struct Case {
    const char* name;
    std::string text;
    size_t boxes;  // boxes after loading; 0 means the empty cache
  };
  const std::string good =
      R"({"Version":5,"Updated":"2026-12-15T09:30:00+01:00","Boxes":{"a\u0000INBOX":{"Validity":3,"Msgs":[{"UID":9,"From":"x","Subject":"s","Date":"2026-01-01T00:00:00.123456789Z","HasBody":true,"Blocks":[{"Text":"t"}]}]}}})";
  const Case cases[] = {
      {"not JSON", "{\"Version\":5,", 0},
      {"empty file", "", 0},
      {"no Boxes", R"({"Version":5,"Updated":"2026-12-15T09:30:00Z"})", 0},
      {"null Boxes", R"({"Version":5,"Boxes":null})", 0},
      {"wrong type", R"({"Version":"5","Boxes":{}})", 0},
      {"bad time", R"({"Version":5,"Updated":"yesterday","Boxes":{}})", 0},
      {"UID too large", R"({"Version":5,"Boxes":{"k":{"Msgs":[{"UID":4294967296}]}}})", 0},
      {"null lists and tables",
       R"({"Version":5,"Boxes":{"k":{"Validity":1,"Msgs":null},"j":null},"Labels":null,"Current":null})",
       2},
      {"null message fields",
       R"({"Version":5,"Boxes":{"k":{"Msgs":[{"UID":1,"Blocks":null,"Attach":null,"Saved":null,"Date":null}]}}})",
       1},
      {"null message", R"({"Version":5,"Boxes":{"k":{"Msgs":[null]}}})", 0},
      {"null address", R"({"Version":5,"Boxes":{"k":{"Msgs":[{"UID":1,"To":["a@b.org",null]}]}}})", 0},
      {"negative UID", R"({"Version":5,"Boxes":{"k":{"Msgs":[{"UID":-1}]}}})", 0},
      {"fractional version", R"({"Version":5.0,"Boxes":{}})", 0},
      {"object for a text", R"({"Version":5,"Boxes":{"k":{"Msgs":[{"UID":1,"From":{}}]}}})", 0},
      {"array at the top", R"([{"Version":5,"Boxes":{}}])", 0},
      {"text after the object", R"({"Version":5,"Boxes":{}} x)", 0},
      {"unknown fields of any shape",
       R"({"Version":5,"New":[1,null,{"a":[2.5,true]}],"Boxes":{"k":{"Validity":1,"Extra":{"x":null},)"
       R"("Msgs":[{"UID":1,"Later":[[]],"Blocks":[{"Text":"t","Style":{"b":1}}]}]}}})",
       1},
      {"valid", good, 1},
  };
  for (const auto& c : cases) {
    saved s = decodeSaved(c.text);
    EXPECT_EQ(s.Boxes.size(), c.boxes) << c.name;
    // In every case here the decoded cache reports version 5, the empty cache included.
    EXPECT_EQ(s.Version, 5) << c.name;
    if (c.boxes == 0) {
      // The empty cache also has no Updated time.
      EXPECT_EQ(s.Updated, base::kZeroTime) << c.name;
    }
  }
  saved s = decodeSaved(good);
  // The +01:00 offset is converted, so 09:30 there is 08:30 UTC.
  EXPECT_EQ(s.Updated, utcTime(2026, 12, 15, 8, 30, 0));
  const Msg& m = s.Boxes.begin()->second.Msgs[0];
  // Fractions of a second are kept down to the nanosecond.
  EXPECT_EQ(m.Date, utcTime(2026, 1, 1, 0, 0, 0) + absl::Nanoseconds(123456789));
  EXPECT_TRUE(m.HasBody);
  EXPECT_FALSE(m.Answered);  // a cache from before the flag was kept

  // A field given twice takes its last value, a null one included.
  saved twice = decodeSaved(
      R"({"Version":5,"Boxes":{"k":{"Msgs":[{"UID":1,"Subject":"a","Subject":"b","From":"x","From":null,)"
      R"("Blocks":[{"Text":"1"}],"Blocks":[{"Text":"2"}]}]}}})");
  ASSERT_EQ(twice.Boxes["k"].Msgs.size(), 1u);
  const Msg& tm = twice.Boxes["k"].Msgs[0];
  EXPECT_EQ(tm.Subject, "b");
  // The later null From resets the earlier value to empty.
  EXPECT_EQ(tm.From, "");
  ASSERT_EQ(tm.Blocks.size(), 1u);
  EXPECT_EQ(tm.Blocks[0].Text, "2");

  // Another version keeps the headers but not the bodies, and forgets when mail was checked.
  std::string old = good;
  // 11 is the length of "Version":5 with its quotes, so only the number changes.
  old.replace(old.find("\"Version\":5"), 11, "\"Version\":4");
  saved o = decodeSaved(old);
  ASSERT_EQ(o.Boxes.size(), 1u);
  const Msg& om = o.Boxes.begin()->second.Msgs[0];
  EXPECT_EQ(om.Subject, "s");
  EXPECT_FALSE(om.HasBody);
  EXPECT_TRUE(om.Blocks.empty());
  EXPECT_EQ(o.Version, 5);
  EXPECT_EQ(o.Updated, base::kZeroTime);
}

// A data folder that does not exist yet: keeping a file makes it.
class StoreTest : public ::testing::Test {
 protected:
  testkit::TempDir dir;
  const std::string data = dir.Path() + "/data";
  const base::Context bg = base::Context::Background();
  // The column width in pixels that stored pictures are fitted to.
  int column = 1360;
};

// Pictures are fitted to the column width with height capped at 1400, keeping the aspect ratio and
// rounding down to at least 1. For example, 1000x3000 capped to a height of 1400 gives a width of
// 1000*1400/3000 = 466.67, so 466; 4000x3000 at width 1360 gives a height of 1020. 800x600 already
// fits and is kept as is.
TEST_F(StoreTest, StoredSizes) {
  struct Case {
    int w, h, col, ww, wh;
  };
  const Case cases[] = {
      {4000, 3000, 1360, 1360, 1020}, {1000, 3000, 1360, 466, 1400}, {800, 600, 1360, 800, 600},
      {100000, 1, 1360, 1360, 1},     {1, 100000, 1360, 1, 1400},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(storedSize(c.w, c.h, c.col), std::make_pair(c.ww, c.wh)) << c.w << "x" << c.h;
  }
}

TEST_F(StoreTest, KeepStoresFittedJPEGsAndRefusesHugeOnes) {
  // keep decodes the picture, fits it with storedSize and writes a JPEG under the name imgPath
  // gives the key.
  std::string path = keep(bg, data, "k|0", jpeg(4000, 3000), column);
  ASSERT_EQ(path, imgPath(data, "k|0"));
  // 44 characters are the 40 hex digits of a SHA-1 and ".jpg".
  EXPECT_EQ(fs::path(path).filename().string().size(), 44u);
  EXPECT_EQ(mode(data + "/img"), 0700);
  // The folder is 0700 and each file 0600, readable only by their owner.
  EXPECT_EQ(mode(path), 0600);
  auto img = decodeJPEG(*base::ReadFile(path, 1 << 24));
  ASSERT_TRUE(img);
  EXPECT_EQ(img->width, 1360);
  EXPECT_EQ(img->height, 1020);

  // Transparent parts are white.
  path = keep(bg, data, "k|1", halfClearPNG(300, 200), column);
  ASSERT_FALSE(path.empty());
  img = decodeJPEG(*base::ReadFile(path, 1 << 24));
  ASSERT_TRUE(img);
  // At x = 20 the transparent half has come out near white, while the opaque black at x = 280
  // stays dark.
  EXPECT_GT(img->At(20, 100).r, 245);
  EXPECT_LT(img->At(280, 100).r, 10);

  // A header claiming 8000x7000 with no pixel data is refused, and nothing is written under its
  // key.
  EXPECT_EQ(keep(bg, data, "k|2", pngHeaderOnly(8000, 7000), column), "");
  EXPECT_EQ(keep(bg, data, "k|3", "not a picture", column), "");
  EXPECT_FALSE(fs::exists(imgPath(data, "k|2")));
  // Refused by the codec's limits (a GIF frame far beyond its screen), or stopped with the
  // check: left out, as a picture that does not decode.
  EXPECT_EQ(keep(bg, data, "k|4", testkit::SolidGIF(200, 200, 65535, 65535), column), "");
  base::Context stopped = base::Context::Background().WithCancel();
  stopped.Cancel();
  EXPECT_EQ(keep(stopped, data, "k|5", jpeg(400, 300), column), "");
  EXPECT_FALSE(fs::exists(imgPath(data, "k|4")));
  EXPECT_FALSE(fs::exists(imgPath(data, "k|5")));
}

TEST_F(StoreTest, FileNamesAreSHA1OfKeys) {
  // SHA-1 of "abc".
  EXPECT_EQ(imgPath(data, "abc"), data + "/img/a9993e364706816aba3e25717850c26c9cd0d89d.jpg");
  // The length of 17 keeps the NUL in the key. keepFile stores the bytes as given, under the name
  // filePath derives from the key.
  std::string p = keepFile(data, std::string("u\0INBOX|1|2|pdf|0", 17), "%PDF-1.4 x");
  EXPECT_EQ(p, filePath(data, std::string("u\0INBOX|1|2|pdf|0", 17)));
  EXPECT_EQ(mode(data + "/files"), 0700);
  EXPECT_EQ(mode(p), 0600);
  EXPECT_EQ(*base::ReadFile(p, 100), "%PDF-1.4 x");
}

// Stored pictures and PDFs that no message's blocks or files name are deleted, and so are leftover
// .tmp files, while the named ones stay.
TEST_F(StoreTest, PruneDeletesWhatNoMessageRefersTo) {
  std::string kept = keep(bg, data, "m|0", jpeg(200, 200), column);
  std::string gone = keep(bg, data, "m|1", jpeg(200, 200), column);
  std::string pdf = keepFile(data, "m|pdf|0", "%PDF-");
  std::string oldPdf = keepFile(data, "m|pdf|1", "%PDF-");
  // A .tmp file like the one an unfinished write leaves behind.
  std::ofstream(data + "/img/leftover.jpg.tmp") << "x";
  saved s;
  Msg m;
  // The block with an empty image path refers to no file.
  m.Blocks = {{false, kept, ""}, {false, "", "text"}};
  m.Files = {{"a.pdf", pdf}};
  s.Boxes["b"].Msgs.push_back(m);

  prune(data, s);
  EXPECT_TRUE(fs::exists(kept));
  EXPECT_TRUE(fs::exists(pdf));
  EXPECT_FALSE(fs::exists(gone));
  EXPECT_FALSE(fs::exists(oldPdf));
  EXPECT_FALSE(fs::exists(data + "/img/leftover.jpg.tmp"));
}

}  // namespace
}  // namespace store
