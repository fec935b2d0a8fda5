// The reply flow's own vocabulary, apart from the application record: the ready-made answers,
// the quoted message and subject, the typing rules, and the handwriting's dirty rectangle and
// picture. Pure functions, so each can be tried on its own.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "absl/time/time.h"
#include "app/flows.h"
#include "app/records.h"
#include "app/typing.h"
#include "base/error.h"
#include "base/image.h"
#include "mailout/message.h"
#include "ui/inbox.h"
#include "ui/ui.h"

namespace app {

// The answers offered when replies.txt is missing, unreadable or holds none.
extern const std::vector<std::string> kBuiltInReplies;
// At most this many answers are read from replies.txt.
inline constexpr size_t kMaxReplies = 9;
// Typed text stops growing at this many bytes.
inline constexpr size_t kMaxTyped = 4000;
// The typed reply's rules: a new sentence starts with a capital.
inline constexpr TypingRules kReplyTyping{kMaxTyped, Capitals::Sentences};
// Quoting stops once the quoted text would pass this many bytes.
inline constexpr size_t kQuoteLimit = 3000;

// The ready-made answers of the file at path: one a line, "#" lines and blank lines skipped.
std::vector<std::string> LoadReplies(const std::string& path);

// The subject of a reply: the subject trimmed, with "Re: " in front unless it has one.
std::string reSubject(std::string_view subject);

// The quoted message under a reply: "On <date>, <name> wrote:" and its text, each paragraph
// behind "> ", cut at about kQuoteLimit bytes. The date is written in loc.
std::string quote(const Msg& m, absl::TimeZone loc);

// Where a reply to m goes: its Reply-To, else the sender's address.
std::string replyAddress(const Msg& m);

// Who else a reply to all of m goes to, in Cc: its To and Cc in order, without the account's own
// address (own), the reply's addressee (replyAddress) and repeats, compared without regard to
// case. Empty when the reply would reach nobody else.
std::vector<std::string> replyAllCc(const Msg& m, std::string_view own);

// The reply choice screen: the three ways to answer and, when the message had others to
// answer, the row that turns a reply to all on or off (all), which is the fourth.
struct replyMenu {
  std::string Title;
  std::vector<ui::MenuRow> Rows;
  std::string Closing;
};
replyMenu replyChoices(const Msg& m, std::string_view own, bool all);

// The stored files of a forwarded message as attachments, in order; refused in the user's words
// before any is read when together they come to more than mail servers take.
base::Result<std::vector<mailout::Attachment>> ForwardFiles(const std::vector<SavedFile>& files);

// What a forward of m shows of it: its sender, date (written in loc), subject, recipients and
// text, the text marked as cut when only its beginning was fetched.
mailout::Forwarded forwardSummary(const Msg& m, absl::TimeZone loc);

// One key tapped on the typed-reply keyboard, applied to the text and the keyboard layer.
void typeReplyKey(std::string& text, int& layer, const ui::Key& k);

// Grows dirty around the segment (x0, y0)-(x1, y1) with room for the nib.
void mark(ui::Rect& dirty, int x0, int y0, int x1, int y1);

// The handwriting as a picture: the strokes cropped to their ink with a margin, cut to the
// writing area, black on white. Nothing when there are no strokes.
std::optional<base::Image> inkImage(const std::vector<std::vector<point>>& strokes,
                                    const ui::Rect& area);

// Draws one stroke into img point by point, each joined to the one before (the first as a
// dot), moved by (-dx, -dy), drawing only inside clip.
void drawStroke(base::Image& img, const std::vector<point>& s, int dx, int dy, const ui::Rect& clip);

}  // namespace app
