/*
 * Tests the account file and the address helpers. LoadAccounts turns a pipe-separated text file
 * into Account values and accepts several line forms. SaveAccounts writes accounts back in one
 * fixed form, readable by the owner only, and refuses any list whose fields would not read back
 * unchanged. ProviderFor maps an address to a provider's name, IMAP server and help text.
 * ValidAddress checks an address's shape. Each fixture test gets a fresh temporary folder holding
 * accounts.txt, and TearDown removes it.
 */
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "base/files.h"
#include "imap/imap.h"

namespace imap {

// gtest finds this through argument-dependent lookup in namespace imap, so failing comparisons of
// Accounts print Name, Host, User, Pass and ClientID between bars instead of raw bytes.
void PrintTo(const Account& a, std::ostream* os) {
  *os << "{" << a.Name << "|" << a.Host << "|" << a.User << "|" << a.Pass << "|" << a.ClientID
      << "}";
}

namespace {

class AccountsFile : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the XXXXXX in place, so after the call tmpl holds the created folder's
    // path; the ASSERT ends SetUp if creation failed.
    char tmpl[] = "/tmp/imap-accounts-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    path_ = dir_ + "/accounts.txt";
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  // Binary mode writes \r\n and the byte-order-mark bytes exactly as given, which the parsing
  // tests depend on.
  void write(const std::string& text) { std::ofstream(path_, std::ios::binary) << text; }
  std::string read() {
    // The read is capped at 1 MiB (1 << 20), and "<missing>" stands in for a failed read so that
    // comparisons show it in the message.
    auto r = base::ReadFile(path_, 1 << 20);
    return r ? *r : "<missing>";
  }
  std::string dir_, path_;
};

TEST_F(AccountsFile, ReadsEveryLineForm) {
  // The lines exercise every form. They include comments, blank lines, a byte-order mark even
  // before a later line, CRLF, trimmed blanks, Microsoft keywords in any case, and a last line
  // with no LF. They also include lines that must be dropped: an unknown provider in the two-field
  // form, three and six fields, and an empty password.
  write(
      "\xEF\xBB\xBF# comment after a byte-order mark\n"
      "\xEF\xBB\xBF  me@gmail.com | abcd efgh ijkl mnop  \r\n"
      "\n"
      "   # indented comment\n"
      "Work | mail.example.org:1993 | me@example.org | p a s s\n"
      "me@hotmail.com | 0000-client-id\n"
      "me@live.com|id2\n"
      "My MS | OUTLOOK | me@example.net | id3\n"
      "me@example.com | dropped-no-server\n"
      "a | b | c\n"
      "a | b | c | d | e | f\n"
      "Shop | imap.shop.example | me@shop.example | pw | smtp.shop.example:587\n"
      "Old MS | outlook | me@msn.com | id5 | smtp.example.org:587\n"
      "Nopass | imap.example.org | x@example.org |   \n"
      " | imap.example.org | plain@example.org | pw\n"
      " | hotmail | x@outlook.com | id4\n"
      "Old | imap.googlemail.com | me@googlemail.com | a b\n"
      "me@googlemail.com | gg hh");  // last line without LF
  // Read from the expectations: in the two-field form the provider comes from the address, and
  // Gmail passwords lose their inner blanks ("abcd efgh ijkl mnop" becomes "abcdefghijklmnop", "gg
  // hh" becomes "gghh"). With an explicit server the blanks stay ("p a s s", "a b"). A blank name
  // becomes the address, or the provider's name for Microsoft. A fifth field is kept as the SMTP
  // server, except on the Microsoft line.
  std::vector<Account> want = {
      {"Gmail", "imap.gmail.com", "me@gmail.com", "abcdefghijklmnop", ""},
      {"Work", "mail.example.org:1993", "me@example.org", "p a s s", ""},
      {"Hotmail", "outlook.office365.com", "me@hotmail.com", "", "0000-client-id"},
      {"Outlook", "outlook.office365.com", "me@live.com", "", "id2"},
      {"My MS", "outlook.office365.com", "me@example.net", "", "id3"},
      {"Shop", "imap.shop.example", "me@shop.example", "pw", "", "", "smtp.shop.example:587"},
      {"Old MS", "outlook.office365.com", "me@msn.com", "", "id5"},
      {"plain@example.org", "imap.example.org", "plain@example.org", "pw", ""},
      {"Outlook", "outlook.office365.com", "x@outlook.com", "", "id4"},
      {"Old", "imap.googlemail.com", "me@googlemail.com", "a b", ""},
      {"Gmail", "imap.gmail.com", "me@googlemail.com", "gghh", ""},
  };
  EXPECT_EQ(LoadAccounts(path_), want);
  // For every loaded account, Microsoft() holds exactly when a client ID was read.
  for (const Account& a : LoadAccounts(path_)) EXPECT_EQ(a.Microsoft(), !a.ClientID.empty());
}

TEST_F(AccountsFile, MissingFileAndOverlongLine) {
  // A missing file yields an empty list rather than an error.
  EXPECT_TRUE(LoadAccounts(dir_ + "/nothing.txt").empty());
  // The 70000-byte line sits between two valid lines. Only the first is loaded, so reading ends
  // there instead of skipping it.
  write("a@gmail.com | one\n" + std::string(70000, 'x') + "\nb@gmail.com | two\n");
  auto got = LoadAccounts(path_);
  ASSERT_EQ(got.size(), 1u);  // reading stops at the long line
  EXPECT_EQ(got[0].User, "a@gmail.com");
}

TEST_F(AccountsFile, SavesAndReadsBack) {
  std::vector<Account> accounts = {
      {"Gmail", "imap.gmail.com", "me@gmail.com", "abcdefghijklmnop", ""},
      {"MS", "outlook.office365.com", "me@hotmail.com", "", "cid", "secret-token"},
      {"Work", "mail.example.org:1993", "w@example.org", "in between", ""},
      {"Shop", "imap.shop.example", "me@shop.example", "pw", "", "", "smtp.shop.example:465"},
  };
  // The file should get two comment lines, then one line per account. Microsoft accounts are
  // written with the "outlook" keyword and the client ID in place of server and password. A fifth
  // field is written only when an SMTP server is set.
  ASSERT_TRUE(SaveAccounts(path_, accounts));
  EXPECT_EQ(read(),
            "# Penwick accounts, as set up on the tablet. Kept readable by its owner only.\n"
            "# Name | imap server | address | app password   (Microsoft: Name | outlook | address | "
            "client ID)\n"
            "Gmail | imap.gmail.com | me@gmail.com | abcdefghijklmnop\n"
            "MS | outlook | me@hotmail.com | cid\n"
            "Work | mail.example.org:1993 | w@example.org | in between\n"
            "Shop | imap.shop.example | me@shop.example | pw | smtp.shop.example:465\n");
  struct stat st;
  ASSERT_EQ(stat(path_.c_str(), &st), 0);
  // Only the owner's read and write bits are set, whatever the umask.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  auto back = LoadAccounts(path_);
  ASSERT_EQ(back.size(), 4u);
  EXPECT_EQ(back[3], accounts[3]);
  EXPECT_EQ(back[0], accounts[0]);
  EXPECT_EQ(back[1].ClientID, "cid");
  EXPECT_TRUE(back[1].Token.empty());  // tokens never reach the file
  // The "outlook" keyword is expanded back to the full server name when the file is read.
  EXPECT_EQ(back[1].Host, "outlook.office365.com");
  EXPECT_EQ(back[2], accounts[2]);
}

TEST_F(AccountsFile, RefusesUnsavableAccountsAndKeepsTheFile) {
  ASSERT_TRUE(SaveAccounts(path_, {{"A", "imap.example.org", "a@example.org", "pw", ""}}));
  const std::string before = read();
  // Each account holds a bar, a line break or a CR in some field. Otherwise it has a name that
  // would start with '#' after blanks and a byte-order mark are trimmed.
  const Account bad[] = {
      {"B", "imap.example.org", "b@example.org", "p|w", ""},
      {"B", "imap.example.org", "b@example.org", "p\nw", ""},
      {"B\r", "imap.example.org", "b@example.org", "pw", ""},
      {"B", "outlook.office365.com", "b@example.org", "", "c|id"},
      {"B", "imap.example.org", "b@example.org", "pw", "", "", "smtp|x:587"},
      {"#B", "imap.example.org", "b@example.org", "pw", ""},  // would read back as a comment
      {" \xEF\xBB\xBF# B", "imap.example.org", "b@example.org", "pw", ""},
  };
  for (const Account& b : bad) {
    // The bad account comes second, so a refusal must keep even the valid first account from being
    // written.
    auto st = SaveAccounts(path_, {{"A", "imap.example.org", "a@example.org", "pw", ""}, b});
    ASSERT_FALSE(st);
    // The error names the account by its address, not by the offending field.
    EXPECT_EQ(st.error().text, "account b@example.org holds a character that cannot be saved");
    // A refused save leaves the earlier file byte for byte.
    EXPECT_EQ(read(), before);
  }
  // Reading trims every field, so a password with blanks at either end would not come back.
  for (const char* pass : {" pw", "pw ", "\tpw"}) {
    auto st = SaveAccounts(path_, {{"B", "imap.example.org", "b@example.org", pass, ""}});
    ASSERT_FALSE(st) << pass;
    EXPECT_EQ(st.error().text,
              "the password of account b@example.org begins or ends with a blank, which cannot be "
              "saved");
    EXPECT_EQ(read(), before);
  }
}

TEST(ProviderFor, Table) {
  // Each row gives an address and the expected provider name, host, Microsoft flag, and whether
  // the domain is a known one.
  struct {
    const char* addr;
    const char* name;
    const char* host;
    bool microsoft, known;
  } cases[] = {
      {"me@gmail.com", "Gmail", "imap.gmail.com", false, true},
      {"me@GoogleMail.com", "Gmail", "imap.gmail.com", false, true},
      {"me@hotmail.co.uk", "Hotmail", "outlook.office365.com", true, true},
      {"me@outlook.com", "Outlook", "outlook.office365.com", true, true},
      {"me@live.de", "Outlook", "outlook.office365.com", true, true},
      {"me@msn.com", "Outlook", "outlook.office365.com", true, true},
      {"me@icloud.com", "iCloud", "imap.mail.me.com", false, true},
      {"me@mac.com", "iCloud", "imap.mail.me.com", false, true},
      {"me@yahoo.co.jp", "Yahoo", "imap.mail.yahoo.com", false, true},
      {"me@rocketmail.com", "Yahoo", "imap.mail.yahoo.com", false, true},
      {"me@aol.com", "AOL", "imap.aol.com", false, true},
      {"me@fastmail.fm", "Fastmail", "imap.fastmail.com", false, true},
      {"me@gmx.us", "GMX", "imap.gmx.com", false, true},
      {"me@gmx.de", "GMX", "imap.gmx.net", false, true},
      {"me@mail.com", "mail.com", "imap.mail.com", false, true},
      {"me@zohomail.com", "Zoho", "imap.zoho.com", false, true},
      {"me@yandex.ru", "Yandex", "imap.yandex.com", false, true},
      {"  Me@Mail.Example.ORG  ", "mail", "imap.mail.example.org", false, false},
      {"me@localhost", "localhost", "imap.localhost", false, false},
      {"me@.odd", ".odd", "imap..odd", false, false},
      {"no-at-sign", "", "imap.", false, false},
  };
  for (const auto& c : cases) {
    auto [p, known] = ProviderFor(c.addr);
    EXPECT_EQ(p.Name, c.name) << c.addr;
    EXPECT_EQ(p.Host, c.host) << c.addr;
    EXPECT_EQ(p.Microsoft, c.microsoft) << c.addr;
    EXPECT_EQ(known, c.known) << c.addr;
    // Help text is empty exactly for the Microsoft providers.
    EXPECT_EQ(p.Help.empty(), c.microsoft) << c.addr;
  }
  EXPECT_EQ(ProviderFor("a@aol.com").first.Help, ProviderFor("a@yahoo.com").first.Help);
  // Unknown domains get the generic advice.
  EXPECT_EQ(ProviderFor("a@example.com").first.Help,
            "Your mail provider can tell you its IMAP server and whether it needs an app "
            "password instead of your normal one.");
}

TEST(ValidAddress, Table) {
  for (const char* ok : {"a@b.c", "first.last@example.co.uk", "x+tag@sub.example.org"}) {
    EXPECT_TRUE(ValidAddress(ok)) << ok;
  }
  for (const char* bad : {"", "a@bc", "@b.c", "a@.b.c", "a@b.c.", "a b@c.d", "a@b@c.d", "a|b@c.d",
                          "a\t@b.c", " a@b.c", "nobody"}) {
    EXPECT_FALSE(ValidAddress(bad)) << bad;
  }
}

}  // namespace
}  // namespace imap
