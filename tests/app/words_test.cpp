// The words of every kind of error in each place the user meets them, and the error's own text,
// cut to the room of its place, where a kind has no words.
#include "app/words.h"

#include <gtest/gtest.h>

namespace app {
namespace {

using base::ErrorKind;

// GCC 12 at -O3 (the tablet's build) takes the strings of this table, destroyed on a path that an
// exception could take, for uninitialised.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
TEST(Words, EachKindInEachPlace) {
  const std::string noConnection = "no connection \u2014 check Wi-Fi";
  const std::string noAnswer = "no answer from the server. Check the Wi-Fi and the server name.";
  const std::string changed = "the mailbox changed since it was last checked; tap REFRESH and try again";
  struct Case {
    base::Error err;
    std::string status, advice, download;
  };
  const Case cases[] = {
      {{"dial tcp: lookup imap.x: no such host", ErrorKind::NoSuchHost},
       "Work: " + noConnection,
       "that server name was not found. Check it, and check the Wi-Fi.",
       noConnection},
      {{"dial tcp 10.0.0.1:993: connection refused", ErrorKind::ConnectionRefused},
       "Work: " + noConnection, noAnswer, noConnection},
      {{"dial tcp 10.0.0.1:993: network is unreachable", ErrorKind::Unreachable},
       "Work: " + noConnection, noAnswer, noConnection},
      {{"read tcp 10.0.0.1:993: i/o timeout", ErrorKind::TimedOut},
       "Work: " + noConnection, noAnswer, "it took too long"},
      {{"sign-in refused (NO Login failure)", ErrorKind::SignInRefused},
       "Work: sign-in refused \u2014 check the app password or sign in again",
       "the server did not accept the address and password. Many providers want an app password "
       "here, not your normal one.",
       noConnection},
      {{"not signed in", ErrorKind::NotSignedIn},
       "Work: not signed in \u2014 run the sign-in on your computer (see README)",
       "this Microsoft account needs signing in again.", noConnection},
      {{"http: the answer is larger than 62914561 bytes", ErrorKind::TooLarge},
       "Work: http: the answer is larger than 62914561 bytes",
       "http: the answer is larger than 62914561 bytes", "the file is larger than 60 MB"},
      {{"http: the answer was cut off: i/o timeout", ErrorKind::CutOff},
       "Work: http: the answer was cut off: i/o timeout", "http: the answer was cut off: i/o timeout",
       "the download was cut off"},
      {{changed, ErrorKind::MailboxChanged}, "Work: " + changed, changed, noConnection},
      {{"this account has no Trash folder", ErrorKind::NoTrash},
       "Work: this account has no Trash folder", "this account has no Trash folder", noConnection},
      // The address a reply goes to speaks for itself, without the account's name.
      {{"the server would not accept bob@x (550 no such user)", ErrorKind::BadRecipient},
       "the server would not accept bob@x (550 no such user)",
       "the server would not accept bob@x (550 no such user)", noConnection},
      {{"context canceled", ErrorKind::Cancelled}, "Work: cancelled", "it was cancelled.", noConnection},
      // A server's refusal and anything else without a kind of its own keep their words.
      {{"NO [CANNOT] Mailbox is locked", ErrorKind::Refused},
       "Work: NO [CANNOT] Mailbox is locked", "NO [CANNOT] Mailbox is locked", noConnection},
      {{"tls: failed to verify certificate: x509: certificate has expired"},
       "Work: tls: failed to verify certificate: x509: certificate has exp\u2026",
       "tls: failed to verify certificate: x509: certificate has expired", noConnection},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.err.text);
    EXPECT_EQ(StatusWords("Work", c.err), c.status);
    EXPECT_EQ(AdviceWords(c.err), c.advice);
    EXPECT_EQ(DownloadWords(c.err, 60), c.download);
  }
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

// Texts are cut at a byte count without splitting a character: 60 bytes on the status line,
// 120 as advice.
TEST(Words, OwnTextsAreCutToTheirPlace) {
  const struct {
    std::string text, status, advice;
  } cases[] = {
      {std::string(60, 'x'), std::string(60, 'x'), std::string(60, 'x')},
      {std::string(100, 'x'), std::string(60, 'x') + "\u2026", std::string(100, 'x')},
      {std::string(59, 'x') + "\u00e9tait", std::string(59, 'x') + "\u2026",
       std::string(59, 'x') + "\u00e9tait"},
      {std::string(120, 'x'), std::string(60, 'x') + "\u2026", std::string(120, 'x')},
      {std::string(121, 'x'), std::string(60, 'x') + "\u2026", std::string(120, 'x') + "\u2026"},
      {std::string(119, 'e') + "\u00e9z", std::string(60, 'e') + "\u2026", std::string(119, 'e') + "\u2026"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(StatusWords("Work", base::Error{c.text}), "Work: " + c.status);
    EXPECT_EQ(AdviceWords(base::Error{c.text}), c.advice);
  }
}

}  // namespace
}  // namespace app
