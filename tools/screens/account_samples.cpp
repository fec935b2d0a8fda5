/*
 * Draws each account screen of the gallery from sample data and hands every picture, under its own
 * name, to put. The list rows, field views and sign-in views are built here and passed to the
 * renderer's Accounts, Field and SignIn; only the picture, the first of each returned pair, is
 * kept. Several screens share one view that is changed between calls, so each call sees the
 * changes made before it. The first put that fails stops the run, and no later screen is drawn.
 */
#include "account_samples.h"

#include <utility>
#include <vector>

#include "imap/imap.h"
#include "ui/accounts.h"

namespace screens {
namespace {

// Shown under every account list. On the first list it follows the message about the newly added
// account, after a newline.
constexpr char kNote[] =
    "Passwords are kept on this tablet only, in a file only its owner can read. Use an app password where your "
    "provider offers one: you can cancel it any time from your account, without changing your real password.";

// Four rows: one done, one bad with the sign-in problem as its sub-line, and two plain ones. Each
// call returns a fresh list, so a screen can change its copy without touching the others.
std::vector<ui::AccountRow> accountRows() {
  return {
      {.Name = "Home", .Addr = "mira@penwick.example", .Sub = "Works: signed in just now.", .Done = true},
      {.Name = "Work",
       .Addr = "mira.holm@studio.penwick.example",
       .Sub = "Problem: the server did not accept the address and password. Many providers want an app password "
              "here, not your normal one.",
       .Bad = true},
      {.Name = "Gmail", .Addr = "mira.holm.allotments@gmail.com", .Sub = "App password  ·  tap to check it works"},
      {.Name = "Hotmail", .Addr = "mira_h@hotmail.com", .Sub = "Signed in with Microsoft  ·  tap to check"},
  };
}

// The password step's view for an address, as the accounts flow words it.
ui::FieldView passwordStep(const std::string& address, const std::string& typed) {
  // known selects the step label. An address that ProviderFor does not know first goes through the
  // IMAP and SMTP server steps (STEP 2 and STEP 3), so its password step is STEP 4. A known
  // provider's password step is STEP 2.
  auto [p, known] = imap::ProviderFor(address);
  return {.Title = "Add an account", .Action = "ADD", .Step = known ? "STEP 2" : "STEP 4",
          .Prompt = "Password for " + address, .Value = typed,
          .Help = p.Help + "\nThe password is shown as you type it so you can check it. Tap ADD to sign in and make "
                           "sure it works.",
          .Kind = 2};
}

}  // namespace

// The names given to put become the screens' names. The result is true only if every put
// succeeded.
bool PutAccountScreens(ui::Renderer& r, const std::function<bool(const std::string&, const base::Image&)>& put) {
  std::vector<ui::AccountRow> rows = accountRows();
  if (!put("accounts", r.Accounts(rows, true, std::string("Added mira@penwick.example. Its mail is being fetched "
                                                          "now.\n") + kNote, ui::RenameTabs::Offered).first))
    return false;
  // RENAME A TAB tapped: the next tap on a row picks the account.
  std::vector<ui::AccountRow> choosing = accountRows();
  // Each row is rebuilt with only its name and address kept. Bad and every other field go back to
  // their defaults, so the worded problem on the second row is gone here.
  for (ui::AccountRow& row : choosing) row = {.Name = row.Name, .Addr = row.Addr, .Sub = "Tap to rename its tab.", .Done = true};
  if (!put("accounts-rename", r.Accounts(choosing, true, kNote, ui::RenameTabs::Choosing).first)) return false;
  ui::FieldView rename{.Title = "Rename a tab", .Action = "SAVE", .Prompt = "The tab's name for mira.holm@gmail.com",
                       .Value = "Allotments",
                       .Help = "The name on the account's tab in the inbox. Leave it empty for the usual name, Gmail.",
                       .Kind = 2};
  if (!put("renametab", r.Field(rename).first)) return false;
  // rows is still the untouched list from the start, because the rename screen changed its own
  // copy. Only the third row asks for the removal to be confirmed.
  rows[2].Sub = "Tap SURE? to remove it from this tablet, with its saved mail.";
  rows[2].Done = rows[2].Confirm = true;
  // Two more rows make a six-row list. One is still checking, one is plain.
  rows.push_back({.Name = "Club", .Addr = "secretary@allotments.example.org", .Sub = "Checking..."});
  rows.push_back({.Name = "iCloud", .Addr = "mira@icloud.com", .Sub = "App password  ·  tap to check it works"});
  if (!put("accounts-full-confirm", r.Accounts(rows, false, kNote, ui::RenameTabs::Offered).first)) return false;
  // The empty list is drawn without a rename choice passed.
  if (!put("accounts-empty", r.Accounts({}, true, kNote).first)) return false;

  const std::string emailHelp =
      "Gmail, iCloud, Yahoo, AOL, Fastmail, GMX, Zoho and any other mail with IMAP sign in with a password.\nHotmail "
      "and Outlook.com sign in on Microsoft's own page instead: you will be shown a code to enter on your phone.";
  ui::FieldView email{.Title = "Add an account", .Action = "NEXT >", .Step = "STEP 1",
                      .Prompt = "Your email address", .Value = "mira.holm@studio.penwick", .Help = emailHelp,
                      .Kind = 1};
  if (!put("addemail", r.Field(email).first)) return false;
  // The same view is reused, so this screen differs from the previous one only in the typed
  // address and the error.
  email.Value = "ann@hotmail.com";
  email.Err = "Hotmail and Outlook.com need a one-time Microsoft app registration before they can sign in here "
              "(README, \"Set up Hotmail\"). Meanwhile, you can forward that mail to another account.";
  if (!put("addemail-hotmail-unregistered", r.Field(email).first)) return false;

  // Only the provider's help is used here. It is folded into the server step's own advice.
  auto [generic, known] = imap::ProviderFor("mira.holm@studio.penwick.example");
  ui::FieldView server{.Title = "Add an account", .Action = "NEXT >", .Step = "STEP 2",
                       .Prompt = "Incoming mail (IMAP) server for mira.holm@studio.penwick.example",
                       .Value = "imap.studio.penwick.example",
                       .Help = "This is usually imap. followed by your domain. " + generic.Help +
                               "\nAdd :port at the end if it is not the usual 993.",
                       .Layer = 2, .Kind = 2};
  if (!put("addserver", r.Field(server).first)) return false;
  // The error is set by hand to go with a bare name that has no domain; nothing checks the value
  // here.
  server.Value = "imap";
  server.Err = "Type the server's name, for example imap.example.com.";
  if (!put("addserver-error", r.Field(server).first)) return false;

  ui::FieldView send{.Title = "Add an account", .Action = "NEXT >", .Step = "STEP 3",
                     .Prompt = "Sending mail (SMTP) server for mira.holm@studio.penwick.example",
                     .Value = "smtp.studio.penwick.example",
                     .Help = "Replies leave through this server. It is usually smtp. followed by your domain; your "
                             "provider's help pages name it.\nAdd :465 at the end if it takes TLS from the first "
                             "byte; without a port, 587 is used, with STARTTLS.",
                     .Layer = 2, .Kind = 2};
  if (!put("addsend", r.Field(send).first)) return false;
  // The text after the colon is a word, not a number, matching the error set below.
  send.Value = "smtp.studio.penwick.example:smtp";
  send.Err = "The port after the : must be a number, such as 993 or 587.";
  if (!put("addsend-error", r.Field(send).first)) return false;

  // One password step per provider family, so every piece of advice is seen.
  const std::pair<const char*, const char*> families[] = {
      {"gmail", "mira.holm@gmail.com"},   {"icloud", "mira@icloud.com"},   {"yahoo", "mira@yahoo.co.uk"},
      {"aol", "mira@aol.com"},            {"fastmail", "mira@fastmail.com"}, {"gmx", "mira@gmx.de"},
      {"mailcom", "mira@mail.com"},       {"zoho", "mira@zoho.com"},       {"yandex", "mira@yandex.ru"},
      {"other", "mira.holm@studio.penwick.example"},
  };
  // Every family gets the same typed password, so the screens differ only in step label and
  // provider help. The names run from addpass-gmail to addpass-other.
  for (const auto& [name, address] : families) {
    if (!put(std::string("addpass-") + name, r.Field(passwordStep(address, "abcd efgh ijkl mnop")).first)) return false;
  }
  // A busy label is added to an ordinary password step to show the check in progress.
  ui::FieldView busy = passwordStep("mira@fastmail.com", "correct horse battery staple");
  busy.BusyLabel = "CHECKING...";
  if (!put("addpass-checking", r.Field(busy).first)) return false;
  ui::FieldView wrong = passwordStep("mira@fastmail.com", "hunter2");
  wrong.Layer = 1;
  wrong.Err = "Could not sign in: the server did not accept the address and password. Many providers want an app "
              "password here, not your normal one.";
  if (!put("addpass-wrong", r.Field(wrong).first)) return false;
  // Both addpass errors reuse the password step. They differ only in the wording of what the
  // server refused.
  ui::FieldView sendRefused = passwordStep("mira.holm@studio.penwick.example", "hunter2");
  sendRefused.Err = "Could not sign in to the sending mail server (SMTP): the server did not accept the address and "
                    "password. Many providers want an app password here, not your normal one.";
  if (!put("addpass-sending-refused", r.Field(sendRefused).first)) return false;

  // One view moves through three states. The expired screen still carries the code and URL set for
  // the waiting screen, and only its status and Bad change.
  ui::SignInView sign{.Addr = "mira_h@hotmail.com", .Status = "Asking Microsoft for a code..."};
  if (!put("signin-asking", r.SignIn(sign).first)) return false;
  sign.Code = "F7KQ-2M9X";
  sign.URL = "https://microsoft.com/link";
  sign.Status = "Waiting for you to approve. This screen moves on by itself.";
  if (!put("signin-code", r.SignIn(sign).first)) return false;
  sign.Status = "Not signed in: the code expired before it was entered";
  sign.Bad = true;
  if (!put("signin-expired", r.SignIn(sign).first)) return false;
  // Built fresh, so the error screen shows no code or URL.
  ui::SignInView failed{.Addr = "mira_h@hotmail.com",
                        .Status = "Not signed in: sign-in service answered HTTP 503",
                        .Bad = true};
  // The last put's result is the function's result.
  return put("signin-error", r.SignIn(failed).first);
}

}  // namespace screens
