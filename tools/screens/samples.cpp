/*
 * Builds the inbox views the gallery draws. rows() supplies a fixed set of messages in several
 * scripts with long, empty and malformed fields, and base() wraps any rows in a view with four
 * accounts, the current time, the last check and the Inbox label. InboxSamples copies that view
 * and changes one state at a time, each under its own name and in a fixed order. Times are civil
 * minutes in a fixed zone, and the view carries that same zone for display.
 */
#include "samples.h"

#include <absl/time/civil_time.h>

#include "base/zerotime.h"

namespace screens {
namespace {

// Falls back to UTC when the zone data cannot be loaded, so the samples still build; their clock
// times then shift.
absl::TimeZone zone() {
  absl::TimeZone z;
  if (!absl::LoadTimeZone("Europe/Berlin", &z)) z = absl::UTCTimeZone();
  return z;
}

// Turns a civil minute in the sample zone into an absolute time; the zone is looked up again on
// each call.
absl::Time at(int y, int mo, int d, int h, int mi) { return absl::FromCivil(absl::CivilMinute(y, mo, d, h, mi), zone()); }

// A file and labels are optional, so most rows name only sender, subject, snippet, date and unread
// state.
ui::Row row(std::string from, std::string subject, std::string snippet, absl::Time date, bool unread,
            bool attach = false, std::vector<std::string> labels = {}) {
  ui::Row r;
  r.From = std::move(from);
  r.Subject = std::move(subject);
  r.Snippet = std::move(snippet);
  r.Date = date;
  r.Unread = unread;
  r.Attach = attach;
  r.Labels = std::move(labels);
  return r;
}

// Ten rows: long and short senders, several scripts, rows with and without files and labels, one
// with no subject and base::kZeroTime as its date, and one with stray bytes and control characters
// in every field.
std::vector<ui::Row> rows() {
  return {
      row("Margarethe Oberholzer-Vandenbroucke", "Minutes of Tuesday's allotment committee meeting",
          "Dear all, please find the minutes attached. The main points were the water rota for the summer "
          "months and the new compost bays near the east gate.",
          at(2026, 3, 3, 9, 12), true, true, {"Garden", "Committee"}),
      row("Νίκος Παπαδόπουλος", "Καλημέρα! Το πρόγραμμα για την εκδρομή του Σαββάτου",
          "Θα ξεκινήσουμε στις 8:30 από την πλατεία. Πάρτε νερό και καπέλο, η μέρα θα είναι ζεστή.",
          at(2026, 3, 3, 7, 45), true),
      row("Анна Кузнецова", "Отчёт за февраль и планы на весну",
          "Привет! Посылаю отчёт за февраль. Посмотри, пожалуйста, раздел о бюджете до пятницы.",
          at(2026, 3, 2, 18, 30), false, true, {"Work"}),
      row("GitHub", "[penwick/penwick] Pull request #128: Faster glyph cache 🚀🎉",
          "merged 2 commits into main from glyph-cache. Renders each glyph once per face and keeps it.",
          at(2026, 3, 2, 11, 5), false, false, {"Notifications", "GitHub", "Very long label name for testing"}),
      row("Deutsche Bahn \xF0\x9F\x9A\x84 Reiseauskunft", "Ihre Fahrkarte: Hamburg Hbf \xE2\x86\x92 München Hbf",
          "Guten Tag, vielen Dank für Ihre Buchung. Ihr Sparpreis gilt nur im gebuchten Zug.",
          at(2026, 2, 27, 14, 0), true, true),
      row("Broken \xC3\x28 sender \xFF\xFE name", "Subject with invalid bytes \xE2\x82 and a tab\there",
          "Snippet with control\x01 characters\x7F and a soft\xC2\xAD hyphen and no\xC2\xA0" "break space.",
          at(2026, 2, 20, 8, 0), false),
      row("Pat", "", "A message with no subject line at all, and a rather short body.", base::kZeroTime, true),
      row("Jean-Baptiste Emmanuel Zorg", "Re: Re: Fwd: The quarterly report, the slides, the budget, and the "
          "long list of actions we agreed on during the offsite in the mountains last autumn",
          "I have gone through everything once more and think we are nearly there; see my notes inline.",
          at(2025, 11, 14, 16, 20), false, true, {"Inbox"}),
      row("Newsletter of the Society for Extraordinarily Long Sender Names and Their Preservation",
          "Spring issue", "Welcome to the spring issue! In this edition: a history of the hyphen.",
          at(2025, 10, 1, 6, 0), false),
      row("mum@example.org", "Sunday lunch?", "Are you coming on Sunday? Dad is making the lamb.",
          at(2026, 3, 1, 10, 0), true),
  };
}

// Now is set after every row's date, and Checked lies shortly before Now, so the rows show
// relative dates and a recent check.
ui::InboxView base(std::vector<ui::Row> rs) {
  ui::InboxView v;
  v.Accounts = {"Work (Fastmail)", "Margarethe's very long personal account name at home", "Gmail", "Club"};
  v.Tab = 0;
  v.Rows = std::move(rs);
  v.Now = at(2026, 3, 3, 10, 42);
  v.Loc = zone();
  v.Checked = at(2026, 3, 3, 10, 5);
  v.Label = "Inbox";
  v.ShowLabel = true;
  v.CanSelect = true;
  v.CanWrite = true;
  return v;
}

}  // namespace

std::vector<std::pair<std::string, ui::InboxView>> InboxSamples() {
  std::vector<std::pair<std::string, ui::InboxView>> out;
  // Three copies of the ten rows, thirty in all, give enough rows to fill more than one page.
  std::vector<ui::Row> many;
  for (int i = 0; i < 3; ++i)
    for (const ui::Row& r : rows()) many.push_back(r);

  ui::InboxView v = base(many);
  out.emplace_back("inbox", v);

  // Tab 2 shows the third account, with a status line in red.
  v.Page = 99;  // beyond the last: the last page shows
  v.Tab = 2;
  v.Label = "[Gmail]/All Mail";
  v.Status = "Club: could not sign in (wrong password?)";
  out.emplace_back("inbox-lastpage", v);

  // Most states start again from base(), so nothing from the state before carries over; the
  // six-accounts and selection states instead build on the one before.
  v = base(rows());
  v.Label = "Projects/2026/Renovation of the old mill house and garden";
  v.Loading = true;
  out.emplace_back("inbox-longlabel-loading", v);

  // The most accounts the tab row is made for, with long names: every tab, "+" and the mailbox
  // button must stay on the row and apart.
  v = base(rows());
  v.Accounts = {"Work (Fastmail)", "Margarethe's very long personal account name at home", "Gmail",
                "Club", "Νίκος Παπαδόπουλος", "Verein der Freunde des Hamburger Stadtparks"};
  // Tab 5 selects the last of the six accounts, the far end of the tab row.
  v.Tab = 5;
  v.Label = "Projects/2026";
  out.emplace_back("inbox-six-accounts", v);
  v.ShowLabel = false;
  out.emplace_back("inbox-six-accounts-nolabel", v);

  v = base(rows());
  v.ShowLabel = false;
  v.Accounts = {"Home"};
  v.Checked = base::kZeroTime;
  out.emplace_back("inbox-summary", v);

  // No rows at all, first idle and then still loading.
  v = base({});
  out.emplace_back("inbox-empty", v);
  v.Loading = true;
  out.emplace_back("inbox-empty-loading", v);

  // Without accounts every control goes: no label, no selecting, no writing, no check time, only
  // the Empty lines.
  v = base({});
  v.Accounts.clear();
  v.ShowLabel = false;
  v.CanSelect = false;
  v.CanWrite = false;
  v.Checked = base::kZeroTime;
  v.Empty = {"No mail account is set up yet.", "Add one here: you need your email address",
             "and, for most mail, an app password."};
  out.emplace_back("inbox-noaccount", v);

  v = base(many);
  v.Selecting = true;
  v.CanWrite = false;  // the selection's taps all go to ticking
  out.emplace_back("inbox-select", v);
  // Rows 1, 4 and 22 are ticked, the last in the third copy of the rows; Ticked is set by hand and
  // has to match the count of picked rows, here 3.
  v.Rows[1].Picked = v.Rows[4].Picked = v.Rows[22].Picked = true;
  v.Ticked = 3;
  out.emplace_back("inbox-select-ticked", v);
  // Confirm, then Busy, then a failure, each on the same ticks; every flag is cleared before the
  // next is set.
  v.Confirm = true;
  out.emplace_back("inbox-select-confirm", v);
  v.Confirm = false;
  v.Busy = true;
  out.emplace_back("inbox-select-busy", v);
  // A failed deletion keeps the ticks, so the user may try again.
  v.Busy = false;
  v.Status = "Work (Fastmail): the mailbox changed since it was last checked; tap REFRESH and try again";
  out.emplace_back("inbox-select-failed", v);

  // Answered rows carry the reply mark, unread or not, with a file or without.
  v = base(rows());
  // Row 0 is unread with a file, row 2 read with a file and row 3 read without, covering the cases
  // the comment names.
  v.Rows[0].Answered = v.Rows[2].Answered = v.Rows[3].Answered = true;
  out.emplace_back("inbox-answered", v);

  // The Sent mailbox names whom each message went to.
  v = base({row("To: ann@example.org", "Re: Minutes of Tuesday's allotment committee meeting",
                "Thank you, Margarethe. I can take the water rota for the first two weeks of June.",
                at(2026, 3, 3, 9, 40), false),
            row("To: nikos@example.gr, anna@example.ru, mum@example.org, jb.zorg@example.com",
                "Photos from Saturday", "Here are the photos I promised; the one by the lake is my favourite.",
                at(2026, 3, 1, 19, 2), false, true)});
  v.Label = "Sent";
  out.emplace_back("inbox-sent", v);

  // A server without Gmail's labels: its mailboxes are folders.
  v = base(rows());
  // Labels are cleared too, so no row shows Gmail-style labels in folder mode.
  for (ui::Row& r : v.Rows) r.Labels.clear();
  v.Folders = true;
  out.emplace_back("inbox-folders", v);

  // What merely happened is in the normal ink; red is for what went wrong.
  v = base(rows());
  // News carries the normal message; Status is kept for errors.
  v.News = "3 messages moved to Trash";
  out.emplace_back("inbox-deleted", v);

  // Replies made without network wait in the outbox; one the server refused says why.
  v = base(rows());
  v.Status = "Home: no connection \u2014 check Wi-Fi";
  v.News = "2 replies waiting to be sent";
  out.emplace_back("inbox-outbox-waiting", v);
  // The same view with the refusal: Status changes to the server's reason and News to the lower
  // count.
  v.Status = "The reply to ann@example.org was refused: 550 5.7.1 relaying denied";
  v.News = "1 reply waiting to be sent";
  out.emplace_back("inbox-outbox-refused", v);
  return out;
}

}  // namespace screens
