// One row per kind of error: what the status line, the accounts screens and a download say about
// it. Where a row has no words, the error's own text is shown, cut to the room of its place.
#include "app/words.h"

#include <string_view>

namespace app {

namespace {

using base::ErrorKind;

constexpr size_t kStatusCut = 60;   // bytes of an error's own text on the status line
constexpr size_t kAdviceCut = 120;  // bytes of an error's own text as advice

constexpr std::string_view kNoConnection = "no connection \u2014 check Wi-Fi";
constexpr std::string_view kNoAnswer = "no answer from the server. Check the Wi-Fi and the server name.";
constexpr std::string_view kMailboxChanged =
    "the mailbox changed since it was last checked; tap REFRESH and try again";
constexpr std::string_view kNoTrash = "this account has no Trash folder";

struct words {
  ErrorKind kind;
  std::string_view status;    // after the account's name and ": "
  std::string_view advice;    // a sentence of its own
  std::string_view download;  // empty: the words of a failure to reach the site
};

constexpr words kWords[] = {
    {ErrorKind::NoSuchHost, kNoConnection,
     "that server name was not found. Check it, and check the Wi-Fi.", {}},
    {ErrorKind::ConnectionRefused, kNoConnection, kNoAnswer, {}},
    {ErrorKind::Unreachable, kNoConnection, kNoAnswer, {}},
    {ErrorKind::TimedOut, kNoConnection, kNoAnswer, "it took too long"},
    {ErrorKind::SignInRefused, "sign-in refused \u2014 check the app password or sign in again",
     "the server did not accept the address and password. Many providers want an app password "
     "here, not your normal one.",
     {}},
    {ErrorKind::NotSignedIn, "not signed in \u2014 run the sign-in on your computer (see README)",
     "this Microsoft account needs signing in again.", {}},
    {ErrorKind::TooLarge, {}, {}, "the file is larger than %d MB"},
    {ErrorKind::CutOff, {}, {}, "the download was cut off"},
    {ErrorKind::MailboxChanged, kMailboxChanged, kMailboxChanged, {}},
    {ErrorKind::NoTrash, kNoTrash, kNoTrash, {}},
    {ErrorKind::Cancelled, "cancelled", "it was cancelled.", {}},
};

const words* find(ErrorKind kind) {
  for (const words& w : kWords)
    if (w.kind == kind) return &w;
  return nullptr;
}

// text cut to at most n bytes, without splitting a UTF-8 sequence, with "…" when it was longer.
std::string cut(std::string_view text, size_t n) {
  if (text.size() <= n) return std::string(text);
  while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) n--;
  return std::string(text.substr(0, n)) + "\u2026";
}

}  // namespace

std::string StatusWords(const std::string& name, const base::Error& err) {
  // The sending module words these for the user, naming the address; the name would only crowd it.
  if (err.Is(ErrorKind::BadRecipient)) return err.text;
  const words* w = find(err.kind);
  return name + ": " + (w && !w->status.empty() ? std::string(w->status) : cut(err.text, kStatusCut));
}

std::string AdviceWords(const base::Error& err) {
  const words* w = find(err.kind);
  return w && !w->advice.empty() ? std::string(w->advice) : cut(err.text, kAdviceCut);
}

namespace {

// The server a failed sign-in names; nothing when the account has one only.
std::string_view serverWords(CheckedAt at) {
  switch (at) {
    case CheckedAt::Incoming:
      return "the incoming mail server (IMAP)";
    case CheckedAt::Sending:
      return "the sending mail server (SMTP)";
    case CheckedAt::Only:
      break;
  }
  return {};
}

// lead, then the server after join when the account has two, then the advice for err.
std::string atServer(std::string lead, std::string_view join, CheckedAt at, const base::Error& err) {
  if (at != CheckedAt::Only) {
    lead += join;
    lead += serverWords(at);
  }
  lead += ": ";
  lead += AdviceWords(err);
  return lead;
}

}  // namespace

std::string SignInWords(CheckedAt at, const base::Error& err) {
  return atServer("Could not sign in", " to ", at, err);
}

std::string ProblemWords(CheckedAt at, const base::Error& err) { return atServer("Problem", " at ", at, err); }

std::string DownloadWords(const base::Error& err, size_t limitMB) {
  const words* w = find(err.kind);
  if (!w || w->download.empty()) return std::string(kNoConnection);
  std::string out(w->download);
  if (size_t at = out.find("%d"); at != std::string::npos) out.replace(at, 2, std::to_string(limitMB));
  return out;
}

}  // namespace app
