// The recipient step of a message the user starts or passes on: the addresses known from the mail
// cache that may be meant, and the screen that gathers one or more addresses and hands them to
// whichever step comes next (the subject of a new message, the text of a forward).
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "absl/base/thread_annotations.h"
#include "app/app.h"
#include "app/records.h"
#include "ui/recipients.h"

namespace app {

// The addresses of the cache that the user may be writing to: the senders and Reply-To of the
// account's cached mail, and the To and Cc of the mail the account itself sent. Only those whose
// address, or a word of whose name, begins with prefix (case-insensitive; an empty prefix takes
// all), never the account's own address, each address once however it is capitalised, the most
// recently seen first (then by address), with the name it last came with.
std::vector<ui::RecipientRow> Suggest(const saved& st, std::string_view user, std::string_view prefix);

// What the recipient step belongs to: the top bar's title, the step after it (given the
// addresses chosen, in order, at least one) and the step before it (< BACK or a multi-finger
// tap). Both run with the lock held.
struct RecipientStep {
  std::string Title;
  std::function<void(const std::vector<std::string>&)> Next;
  std::function<void()> Back;
};

// Opens the recipient screen afresh for step (mu held). Coming back to it later (setMode
// Mode::To) finds what was chosen and typed as it was left.
void StartRecipients(App& a, RecipientStep step) ABSL_EXCLUSIVE_LOCKS_REQUIRED(a.mu);

// The recipient screen as last drawn: its rectangles, the rows they show and what was chosen and
// typed so far (mu held; what a test or a caller taps against).
struct RecipientsShown {
  const ui::RecipientLayout& Layout;
  const std::vector<ui::RecipientRow>& Rows;
  const std::vector<std::string>& Chosen;
  const std::string& Typed;
};
RecipientsShown ShownRecipients(const App& a) ABSL_EXCLUSIVE_LOCKS_REQUIRED(a.mu);

}  // namespace app
