/*
 * Draws the gallery's reply and new-message screens with sample data, handing each picture and its
 * name to put and stopping at the first put that returns false. ReplyScreens goes through the
 * reply-choice menus, the typed reply in each keyboard layer, the two account-field keyboards
 * alone, the handwriting screen, and the confirmation screen in one state after another, then
 * finishes with NewMessageScreens. handwriting() makes synthetic pen strokes in screen
 * coordinates; ink() draws them on the sketch screen, and inkPicture() crops them into the picture
 * attached to the handwritten reply. Every position comes from ui::Geom(), so the device and
 * rotation must be set up before the call.
 */
#include "reply_samples.h"

#include <cmath>
#include <string>
#include <vector>

#include "app/reply.h"
#include "mailout/mailout.h"
#include "ui/inbox.h"
#include "ui/accounts.h"
#include "ui/recipients.h"
#include "ui/reply.h"

namespace screens {
namespace {

using Points = std::vector<std::pair<int, int>>;

// Recipient and subject shared by the reply-choice, typing, sketch and confirmation screens.
constexpr const char* kTo = "margarethe.oberholzer@allotments.example.org";
constexpr const char* kSubject = "Re: Minutes of Tuesday's allotment committee meeting";

// A few lines of looped, slanted pen strokes that read like handwriting at a glance, one that
// underlines them, and one that runs out of the writing area (it is cut at the edge).
std::vector<Points> handwriting() {
  const ui::Geometry& g = ui::Geom();
  std::vector<Points> strokes;
  const int lineGap = 150, wordGap = 60;
  int y = g.Writing.Y0 + 150;
  for (int line = 0; line < 3; ++line, y += lineGap) {
    int x = g.Writing.X0 + 80;
    // A line gets at most five words, and a new word starts only while x is more than 300 pixels
    // short of the writing area's right edge.
    for (int word = 0; x < g.Writing.X1 - 300 && word < 5; ++word) {
      Points p;
      int letters = 3 + (word * 7 + line * 3) % 5;
      // One letter is one full turn of t, sampled every 0.15, so a 5-letter word has about 210
      // points.
      for (double t = 0; t < letters * 2 * M_PI; t += 0.15) {
        // The loop height swings between 25 and 75 pixels, and the added word number shifts the
        // swing from one word to the next.
        double h = 50 + 25 * std::sin(t / 3 + word);
        // x moves 8 pixels per unit of t plus an 18-pixel sine wobble that bends the path back
        // into loops; y climbs from the line by h·(1−cos t)/2, peaking at half a turn.
        p.push_back({x + static_cast<int>(t * 8 + 18 * std::sin(t)), y - static_cast<int>(h * (1 - std::cos(t)) / 2)});
      }
      // The next word begins 60 pixels after this word's last point, so long words push the rest
      // of the line right.
      x = p.back().first + wordGap;
      strokes.push_back(std::move(p));
    }
  }
  // After the loop y is three line gaps below the first line, so y − 90 falls 60 pixels below the
  // last line: the underline, with its three points at slightly different heights.
  strokes.push_back({{g.Writing.X0 + 80, y - 90}, {g.Writing.X0 + 500, y - 100}, {g.Writing.X0 + 900, y - 85}});
  // Runs from 200 pixels inside the right edge to 200 beyond it, so the clip has to cut it.
  strokes.push_back({{g.Writing.X1 - 200, y + 40}, {g.Writing.X1 + 200, y + 60}});
  return strokes;
}

// Draws every stroke as segments between neighbouring points, the first joining point 0 to itself;
// dx and dy move screen coordinates into the target image, and clip bounds the drawing.
void ink(base::Image& img, const std::vector<Points>& strokes, ui::Rect clip, int dx = 0, int dy = 0) {
  for (const Points& s : strokes)
    for (size_t i = 0; i < s.size(); ++i) {
      auto [x0, y0] = s[i == 0 ? 0 : i - 1];
      auto [x1, y1] = s[i];
      ui::Stroke(img, x0 - dx, y0 - dy, x1 - dx, y1 - dy, clip);
    }
}

// The handwriting cut to its strokes with a margin, as the picture sent with the reply.
base::Image inkPicture(const std::vector<Points>& strokes) {
  const ui::Geometry& g = ui::Geom();
  // The box starts inverted (left at the screen width, right at 0) so the first point sets it,
  // then grows to 42 pixels around every point.
  ui::Rect box{g.W, g.H, 0, 0};
  for (const Points& s : strokes)
    for (auto [x, y] : s)
      box = {std::min(box.X0, x - 42), std::min(box.Y0, y - 42), std::max(box.X1, x + 42), std::max(box.Y1, y + 42)};
  // Cut back to the writing area, so the stroke past the edge and the margins cannot widen the
  // picture beyond it.
  box = {std::max(box.X0, g.Writing.X0), std::max(box.Y0, g.Writing.Y0), std::min(box.X1, g.Writing.X1),
         std::min(box.Y1, g.Writing.Y1)};
  base::Image pic = base::Image::Filled(box.X1 - box.X0, box.Y1 - box.Y0, ui::White);
  // Shifting by the box's corner puts its top-left at pixel (0, 0) of the picture.
  ink(pic, strokes, {0, 0, pic.width, pic.height}, box.X0, box.Y0);
  return pic;
}

// Several paragraphs with one very long unbroken link, to fill the compose and confirmation
// screens.
std::string longReply() {
  return "Dear Margarethe,\n\nThank you for the minutes. Two small corrections: the water rota starts on the "
         "first of May, not the fifteenth, and Henrik offered to build the second compost bay, not the first. "
         "Could you also add that the shed key now hangs behind the noticeboard?\n\nThe seed order link was "
         "https://seeds.example.org/orders/2026/spring/allotment-committee-east-gate-plot-17-and-18\n\n"
         "I'll bring the spare hoses on Saturday. Does nine o'clock still work for everyone? If not, "
         "I can come on Sunday afternoon instead.\n\nBest wishes,\nJonas";
}

// An attribution line followed by each paragraph quoted as "> text", with a lone ">" line after
// each.
std::string quoted() {
  std::string q = "On Tue, Mar 3, 2026 at 9:12 AM, Margarethe Oberholzer <margarethe.oberholzer@allotments.example.org> wrote:\n";
  for (const char* p : {"Dear all, please find the minutes attached.",
                        "The main points were the water rota for the summer months and the new compost bays near "
                        "the east gate. Henrik will build the first bay; the wood is already in the shed.",
                        "Next meeting: Tuesday 7 April, 7 pm, in the clubhouse."})
    q += std::string("> ") + p + "\n>\n";
  // Drops the final "\n>\n", so the last quoted paragraph ends the text; the return adds back a
  // single newline.
  q.resize(q.size() - 3);
  return q + "\n";
}

// A new message: its recipients with the known addresses, its subject, and its confirmation.
bool NewMessageScreens(ui::Renderer& r, const Put& put) {
  // Some rows have no name, so the list shows both named and bare addresses.
  const std::vector<ui::RecipientRow> known = {
      {"Margarethe Oberholzer", "margarethe.oberholzer@allotments.example.org"},
      {"", "marco.rossi@example.it"},
      {"\u041d\u0438\u043a\u043e\u0441 P.", "nikos@example.gr"},
      {"Deutsche Bahn", "buchungsbestaetigung@bahn.example.de"},
      {"", "henrik@allotments.example.org"},
      {"GitHub", "notifications@github.example.com"},
      {"Club", "desk@club.example.org"},
      {"", "mum@example.org"},
  };
  ui::RecipientView v{.Title = "New message", .Rows = known, .Layer = ui::LayerLower};
  if (!put("to-empty", r.Recipients(v).first)) return false;
  // The typed prefix does not filter anything here: the rows shown for "mar" are picked by hand.
  v.Chosen = {"henrik@allotments.example.org"};
  v.Typed = "mar";
  v.Rows = {known[0], known[1]};
  if (!put("to-typed", r.Recipients(v).first)) return false;
  // With a second address chosen, the typed text has no '@', so the view shows an error and no
  // suggestions.
  v.Chosen.push_back("margarethe.oberholzer@allotments.example.org");
  v.Typed = "marco.rossi";
  v.Rows.clear();
  v.Err = "\"marco.rossi\" is not an e-mail address.";
  if (!put("to-error", r.Recipients(v).first)) return false;

  // The subject step; Step repeats the chosen recipients so the user sees them above the field.
  ui::FieldView s{.Title = "New message",
                  .Action = "NEXT >",
                  .Step = "To: henrik@allotments.example.org, margarethe.oberholzer@allotments.example.org",
                  .Prompt = "Subject",
                  .Value = "Gr\u00fc\u00dfe vom Garten",
                  .Help = "A message without a subject is easily overlooked; NEXT takes it as it is.",
                  .Layer = ui::LayerLower,
                  .Kind = ui::KindReply};
  if (!put("subject", r.Field(s).first)) return false;
  // The text's screens, titled for a message of one's own rather than a reply.
  const std::string newTo = "henrik@allotments.example.org, margarethe.oberholzer@allotments.example.org";
  // The message constants change the titles so the screens read as a new message rather than a
  // reply.
  if (!put("type-new", r.Compose(newTo, s.Value, "Liebe ", ui::LayerLower, ui::kTypeMessage).Image)) return false;
  if (!put("draw-new", r.Sketch(newTo, s.Value, ui::kHandwriteMessage).first)) return false;

  ui::ConfirmView c;
  c.To = "henrik@allotments.example.org, margarethe.oberholzer@allotments.example.org";
  c.Subject = "Gr\u00fc\u00dfe vom Garten";
  // The trailing newline matches the body form used on the reply confirmations.
  c.Body = longReply() + "\n";
  c.What = "message";
  if (!put("confirm-new", r.Confirm(c).first)) return false;

  // Passing a message on: the same recipient screen under its own title, and the confirmation
  // with the forwarded message below the text and its PDFs named.
  v = ui::RecipientView{.Title = "Forward", .Rows = known, .Layer = ui::LayerLower};
  v.Chosen = {"henrik@allotments.example.org"};
  if (!put("to-forward", r.Recipients(v).first)) return false;
  ui::ConfirmView f;
  f.To = "henrik@allotments.example.org";
  f.Subject = "Fwd: Minutes of Tuesday's allotment committee meeting";
  // ForwardBody assembles the note followed by the forwarded message's headers and text.
  f.Body = mailout::ForwardBody(
      "Henrik, the rota for your plot is on page 2.",
      mailout::Forwarded{.From = "Margarethe Oberholzer <margarethe.oberholzer@allotments.example.org>",
                         .Date = "Tue, Mar 3, 2026 at 9:12 AM",
                         .Subject = "Minutes of Tuesday's allotment committee meeting",
                         .To = "committee@allotments.example.org",
                         .Text = "Dear all, please find the minutes attached. The main points were the "
                                 "water rota for the summer months and the new compost bays."});
  f.Files = {"Programme-2026.pdf", "Water-rota.pdf"};
  f.What = "message";
  // The last put's result is the function's result.
  return put("confirm-forward", r.Confirm(f).first);
}

}  // namespace

// The messages' own From and To fields decide which reply choices appear; the menu comes from
// app::replyChoices.
bool ReplyScreens(ui::Renderer& r, const Put& put) {
  const ui::Geometry& g = ui::Geom();

  // The reply choices: to the sender alone, and with others on the message, for one and for all.
  app::Msg m;
  m.From = "Margarethe Oberholzer";
  m.Addr = kTo;
  const std::string me = "jonas.lindqvist@allotments.example.org";
  auto choices = [&](const std::string& name, bool all) {
    const app::replyMenu menu = app::replyChoices(m, me, all);
    return put(name, r.Menu(menu.Title, menu.Rows, menu.Closing).first);
  };
  if (!choices("reply-choice", false)) return false;
  // The user's own address is among the To addresses, alongside another To and a Cc, as on a
  // message sent to several people.
  m.To = {me, "henrik.aas@allotments.example.org"};
  m.Cc = {"secretary@allotments.example.org"};
  if (!choices("reply-choice-others", false)) return false;
  // The same message with all set, to show the reply-to-all menu.
  if (!choices("reply-choice-all", true)) return false;

  // The typed reply: every layer of its keyboard, then a long text.
  if (!put("type-empty", r.Compose(kTo, kSubject, "", ui::LayerUpper).Image)) return false;
  if (!put("type-lower", r.Compose(kTo, kSubject, "Thanks, see you on", ui::LayerLower).Image)) return false;
  if (!put("type-symbols", r.Compose(kTo, kSubject, "Thanks, see you at 9", ui::LayerSymbols).Image)) return false;
  if (!put("type-long", r.Compose(kTo, kSubject, longReply(), ui::LayerLower).Image)) return false;
  // The accent layers, opened by holding a letter.
  if (!put("type-accents", r.Compose(kTo, kSubject, "Grüße aus Kraków, bis bald in Łódź ", ui::LayerAccents).Image))
    return false;
  if (!put("type-accents-upper", r.Compose(kTo, kSubject, "Ça va. ", ui::LayerAccentsUpper).Image)) return false;

  // The keyboards of the account fields, alone on a screen.
  for (int kind : {ui::KindAddress, ui::KindField})
    for (int layer : {ui::LayerLower, ui::LayerUpper, ui::LayerSymbols, ui::LayerAccents}) {
      // Eight pictures, one for each of two field kinds and four layers, named by their numbers;
      // each draws the keyboard on its own blank screen.
      base::Image img = ui::blank();
      r.keyboard(img, layer, kind);
      if (!put("keyboard-kind" + std::to_string(kind) + "-layer" + std::to_string(layer), img)) return false;
    }

  auto [empty, lay] = r.Sketch(kTo, kSubject);
  if (!put("draw-empty", empty)) return false;
  std::vector<Points> strokes = handwriting();
  // A second sketch screen takes the strokes, drawn clipped to the writing area so the stroke past
  // the right edge is cut.
  auto [sketch, lay2] = r.Sketch(kTo, kSubject);
  ink(sketch, strokes, g.Writing);
  if (!put("draw-strokes", sketch)) return false;

  // One view is changed step by step through the confirmation states, so each flag set for one
  // state has to be undone before the next: Cc, Sending and Err are each reset in turn.
  ui::ConfirmView v;
  v.To = kTo;
  v.Subject = kSubject;
  v.Body = "Thanks, got it.\n\n" + quoted();
  if (!put("confirm-quick", r.Confirm(v).first)) return false;
  v.Cc = {"henrik.aas@allotments.example.org", "secretary@allotments.example.org"};
  if (!put("confirm-all", r.Confirm(v).first)) return false;
  v.Cc.clear();
  v.Body = longReply() + "\n\n" + quoted();
  if (!put("confirm-typed-long", r.Confirm(v).first)) return false;
  base::Image pic = inkPicture(strokes);
  // The view keeps a pointer to pic, which lives until this function returns and so outlasts every
  // Confirm call that reads it.
  v.Ink = &pic;
  v.Body = "My reply is handwritten \u2014 please see the attached picture.\n\n" + quoted();
  if (!put("confirm-handwritten", r.Confirm(v).first)) return false;
  v.Sending = true;
  if (!put("confirm-sending", r.Confirm(v).first)) return false;
  v.Sending = false;
  v.Err = "Allotments: the server did not answer in time (smtp.allotments.example.org:465); check the "
          "connection and try again. The reply was not sent and is kept here.";
  if (!put("confirm-failed", r.Confirm(v).first)) return false;
  v.Err.clear();
  // Sent stays set for the outbox state, which adds Queued and its note on top.
  v.Sent = true;
  if (!put("confirm-sent", r.Confirm(v).first)) return false;
  // Sent without network: the reply waits in the outbox.
  v.Queued = true;
  v.SentNote = "Saved in the outbox; it will be sent when the tablet is online.";
  if (!put("confirm-outbox", r.Confirm(v).first)) return false;
  // The new-message screens follow in the same run of put, so a failure there also returns false.
  return NewMessageScreens(r, put);
}

}  // namespace screens
