// accounts.txt (readable and writable by hand), the table of known mail providers, and the test
// of a typed address.
#include <cstdio>
#include <memory>

#include "base/files.h"
#include "imap/imap.h"
#include "imap/text.h"

namespace imap {

namespace {

constexpr std::string_view kGoogleHost = "imap.gmail.com";
constexpr std::string_view kMicrosoftHost = "outlook.office365.com";
constexpr size_t kMaxLine = 65536;
// A hand-written accounts file is tiny; reading stops here whatever it holds.
constexpr size_t kMaxFile = 16 << 20;

constexpr std::string_view kHeader =
    "# Penwick accounts, as set up on the tablet. Kept readable by its owner only.\n"
    "# Name | imap server | address | app password   (Microsoft: Name | outlook | address | "
    "client ID)\n";

std::string domainOf(std::string_view address) {
  const size_t at = address.find('@');
  return at == std::string_view::npos ? std::string() : base::Lower(address.substr(at + 1));
}

bool isGoogleAddr(std::string_view address) {
  const std::string a = base::Lower(address);
  return a.ends_with("@gmail.com") || a.ends_with("@googlemail.com");
}

// One line of accounts.txt, or nothing when it is a comment or unusable.
std::optional<Account> parseLine(std::string_view line) {
  if (line.starts_with("\xEF\xBB\xBF")) line.remove_prefix(3);  // editors put a BOM anywhere
  line = base::TrimSpace(line);
  if (line.empty() || line.front() == '#') return std::nullopt;
  std::vector<std::string_view> f = split(line, '|');
  for (auto& field : f) field = base::TrimSpace(field);
  Account a;
  if (f.size() == 2) {
    a.User = f[0];
    a.Pass = f[1];
  } else if (f.size() == 4 || f.size() == 5) {
    a.Name = f[0];
    a.Host = f[1];
    a.User = f[2];
    a.Pass = f[3];
    if (f.size() == 5) a.SMTP = f[4];  // the sending server, when the provider is not known
  } else {
    return std::nullopt;
  }
  if (a.Host.empty() && isGoogleAddr(a.User)) a.Host = kGoogleHost;
  if (base::EqualFold(a.Host, "outlook") || base::EqualFold(a.Host, "hotmail") ||
      (a.Host.empty() && microsoftAddr(a.User))) {
    a.Host = kMicrosoftHost;
    a.ClientID = std::move(a.Pass);  // the fourth field holds the client ID
    a.Pass.clear();
    a.SMTP.clear();  // Microsoft's own server takes its sign-in; nothing else would
    if (a.Name.empty()) {
      a.Name = contains(base::Lower(a.User), "@hotmail.") ? "Hotmail" : "Outlook";
    }
  }
  const bool gmail = contains(a.Host, "gmail");
  if (a.Name.empty()) a.Name = gmail ? "Gmail" : a.User;
  if (a.Host.empty() || a.User.empty() || (a.Pass.empty() && a.ClientID.empty())) {
    return std::nullopt;
  }
  // Google shows its app passwords in groups of four letters.
  if (gmail) std::erase(a.Pass, ' ');
  return a;
}

}  // namespace

std::vector<Account> parseAccounts(std::string_view text) {
  std::vector<Account> out;
  while (!text.empty()) {
    const size_t lf = text.find('\n');
    std::string_view line = text.substr(0, lf);
    if (line.size() > kMaxLine) break;  // reading stops quietly at an overlong line
    text.remove_prefix(lf == std::string_view::npos ? text.size() : lf + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (auto a = parseLine(line)) out.push_back(std::move(*a));
  }
  return out;
}

std::vector<Account> LoadAccounts(const std::string& path) {
  std::unique_ptr<FILE, int (*)(FILE*)> f(std::fopen(path.c_str(), "rb"), &std::fclose);
  if (!f) return {};
  std::string text;
  char buf[65536];
  size_t n;
  while (text.size() < kMaxFile && (n = std::fread(buf, 1, sizeof buf, f.get())) > 0) {
    text.append(buf, n);
  }
  if (std::ferror(f.get())) return {};
  if (text.size() >= kMaxFile) {
    // Keep only whole lines of what was read.
    const size_t lf = text.rfind('\n');
    text.resize(lf == std::string::npos ? 0 : lf + 1);
  }
  return parseAccounts(text);
}

base::Status SaveAccounts(const std::string& path, const std::vector<Account>& accounts) {
  std::string text(kHeader);
  for (const Account& a : accounts) {
    const std::string all = a.Name + a.Host + a.User + a.Pass + a.ClientID + a.SMTP;
    // Reading drops a byte-order mark at the start of a line and skips a line that then begins
    // with "#": such a name would lose its mark, or the whole account.
    const std::string_view name = base::TrimSpace(a.Name);
    if (all.find_first_of("|\n\r") != std::string::npos || name.starts_with("#") ||
        name.starts_with("\xEF\xBB\xBF")) {
      return base::Fail("account " + a.User + " holds a character that cannot be saved");
    }
    // Reading trims every field: such a password would come back without its blanks.
    if (base::TrimSpace(a.Pass) != a.Pass) {
      return base::Fail("the password of account " + a.User +
                        " begins or ends with a blank, which cannot be saved");
    }
    if (a.Microsoft()) {
      text += a.Name + " | outlook | " + a.User + " | " + a.ClientID + "\n";
    } else {
      // The fifth field only when there is one, so that every other line reads as it always did.
      text += a.Name + " | " + a.Host + " | " + a.User + " | " + a.Pass;
      if (!a.SMTP.empty()) text += " | " + a.SMTP;
      text += "\n";
    }
  }
  return base::WriteFileWhole(path, text, 0600);
}

bool microsoftAddr(std::string_view address) {
  const std::string d = domainOf(address);
  for (std::string_view p : {"hotmail.", "outlook.", "live.", "msn.com"}) {
    if (d.starts_with(p)) return true;
  }
  return false;
}

bool ValidAddress(std::string_view address) {
  if (address.find_first_of(" |\t") != std::string_view::npos) return false;
  const size_t at = address.find('@');
  if (at == std::string_view::npos || at == 0 || address.find('@', at + 1) != std::string_view::npos) {
    return false;
  }
  std::string_view domain = address.substr(at + 1);
  return domain.find('.') != std::string_view::npos && !domain.starts_with('.') &&
         !domain.ends_with('.');
}

namespace {

constexpr std::string_view kAppPasswordHelp =
    "Use an app password, not your normal password. Make one in your account's security "
    "settings (Account security > Generate app password).";
constexpr std::string_view kGMXHelp =
    "Turn on IMAP access in GMX's settings first, then use your GMX password.";

Provider known(std::string_view name, std::string_view host, std::string_view help) {
  return Provider{std::string(name), std::string(host), false, std::string(help)};
}

std::optional<Provider> fromTable(const std::string& d) {
  auto is = [&](std::initializer_list<std::string_view> names) {
    for (std::string_view n : names) {
      if (d == n) return true;
    }
    return false;
  };
  if (is({"gmail.com", "googlemail.com"})) {
    return known("Gmail", kGoogleHost,
                 "Use an app password, not your Google password. Make one at "
                 "https://myaccount.google.com/apppasswords (2-Step Verification must be on). "
                 "Google shows 16 letters; type them without the spaces.");
  }
  if (microsoftAddr("@" + d)) {
    return Provider{d.starts_with("hotmail.") ? "Hotmail" : "Outlook", std::string(kMicrosoftHost),
                    true, ""};
  }
  if (is({"icloud.com", "me.com", "mac.com"})) {
    return known("iCloud", "imap.mail.me.com",
                 "Use an app-specific password, not your Apple Account password. Make one at "
                 "account.apple.com > Sign-In and Security > App-Specific Passwords.");
  }
  if (d.starts_with("yahoo.") || is({"ymail.com", "rocketmail.com"})) {
    return known("Yahoo", "imap.mail.yahoo.com", kAppPasswordHelp);
  }
  if (is({"aol.com"})) return known("AOL", "imap.aol.com", kAppPasswordHelp);
  if (is({"fastmail.com", "fastmail.fm"})) {
    return known("Fastmail", "imap.fastmail.com",
                 "Use an app password. Make one in Fastmail under Settings > Privacy & Security "
                 "> Manage app passwords.");
  }
  if (is({"gmx.com", "gmx.us"})) return known("GMX", "imap.gmx.com", kGMXHelp);
  if (d.starts_with("gmx.")) return known("GMX", "imap.gmx.net", kGMXHelp);
  if (is({"mail.com"})) {
    return known("mail.com", "imap.mail.com",
                 "Turn on IMAP access in mail.com's settings first, then use your password.");
  }
  if (is({"zoho.com", "zohomail.com"})) {
    return known("Zoho", "imap.zoho.com",
                 "Use an app password if your Zoho account has two-step sign-in "
                 "(accounts.zoho.com > Security > App Passwords).");
  }
  if (d.starts_with("yandex.")) {
    return known("Yandex", "imap.yandex.com",
                 "Use an app password. Make one at id.yandex.com > Security > App passwords.");
  }
  return std::nullopt;
}

}  // namespace

std::pair<Provider, bool> ProviderFor(std::string_view address) {
  const std::string d = domainOf(base::TrimSpace(address));
  if (auto p = fromTable(d)) return {std::move(*p), true};
  const size_t dot = d.find('.');
  Provider p;
  p.Name = dot == std::string::npos || dot == 0 ? d : d.substr(0, dot);
  p.Host = "imap." + d;
  p.Help =
      "Your mail provider can tell you its IMAP server and whether it needs an app password "
      "instead of your normal one.";
  return {std::move(p), false};
}

}  // namespace imap
