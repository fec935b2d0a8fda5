/*
 * Parses the command line against one table of flags and settles the tablet model, the data
 * directory and the Microsoft client ID. parseOptions walks the arguments, looks each name up in
 * kFlags with find, takes the value from "=", an implied "true" for a boolean, or the next
 * argument, and set stores it in options or in fastMode and navMode. usage prints the same table,
 * so a flag added there is both parsed and listed. detect, dataDir and msClientID each fall back
 * through a fixed order of sources.
 */
#include "cmd/tolvane/options.h"

#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>

#include "base/files.h"
#include "base/text.h"
#include "cmd/tolvane/log.h"
#include "cmd/tolvane/present.h"
#include "msauth/msauth.h"

namespace tolvane {

namespace {

// The kind decides the type word in the usage and whether a bare flag is taken as true.
enum class kind { text, integer, boolean };

struct flag {
  const char* name;
  kind k;
  const char* help;
  const char* def;  // shown in the usage; empty shows none
};

// The options in the order of registration.
const flag kFlags[] = {
    {"tz", kind::text, "time zone for dates, e.g. America/Toronto (default: device zone)", ""},
    {"keep", kind::integer, "newest messages kept per account", "50"},
    {"fastmode", kind::integer,
     "screen update used while typing and handwriting: 0 fastest ... 3 normal", "2"},
    {"navmode", kind::integer,
     "screen update used when moving between screens: 0 fastest ... 4 cleanest", "4"},
    {"webimages", kind::boolean,
     "download the pictures that designed emails load from the web, until the settings screen says otherwise",
     "true"},
    {"library", kind::text, "the tablet's document folder (default: the standard location)", ""},
    {"data", kind::text,
     "directory for saved mail and accounts.txt (default: next to the binary)", ""},
    {"device", kind::text, "tablet: auto, pro (Paper Pro) or move (Paper Pro Move)", "\"auto\""},
    {"msclient", kind::text,
     "Application (client) ID of the Microsoft app registration, for adding Hotmail / "
     "Outlook.com on the tablet (default: msclient.txt, or the one in accounts.txt)",
     ""},
};

// A linear search over the table; a name not in it gives nullptr.
const flag* find(const std::string& name) {
  for (const auto& f : kFlags)
    if (name == f.name) return &f;
  return nullptr;
}

// Only these spellings parse; "yes" or "on" fail and leave out unchanged.
bool parseBool(const std::string& v, bool* out) {
  static const char* yes[] = {"1", "t", "T", "true", "TRUE", "True"};
  static const char* no[] = {"0", "f", "F", "false", "FALSE", "False"};
  for (const char* s : yes)
    if (v == s) return *out = true, true;
  for (const char* s : no)
    if (v == s) return *out = false, true;
  return false;
}

// A leading plus is dropped first, so "+20" gives 20; on a parse failure out keeps its earlier
// value.
bool parseInt(std::string_view v, int* out) {
  if (v.starts_with('+')) v.remove_prefix(1);
  auto n = base::ParseDecimal<int>(v);
  if (n) *out = *n;
  return n.has_value();
}

// set stores one option's value; false when the value does not parse.
bool set(const flag& f, const std::string& v, options* o) {
  // Text options always succeed; only the boolean and integer ones can reject a value.
  std::string name = f.name;
  if (name == "tz") o->tz = v;
  else if (name == "library") o->library = v;
  else if (name == "data") o->data = v;
  else if (name == "device") o->device = v;
  else if (name == "msclient") o->msclient = v;
  else if (name == "webimages") return parseBool(v, &o->webimages);
  else if (name == "keep") return parseInt(v, &o->keep);
  else if (name == "fastmode") return parseInt(v, &fastMode);
  else if (name == "navmode") return parseInt(v, &navMode);
  return true;
}

// Cuts the given characters from both ends; a string made only of them gives "", so "  ab \n"
// gives "ab".
std::string trim(std::string s, const char* cut) {
  size_t a = s.find_first_not_of(cut);
  if (a == std::string::npos) return "";
  size_t b = s.find_last_not_of(cut);
  return s.substr(a, b - a + 1);
}

}  // namespace

// Booleans get no type word, and a default is shown only when def is non-empty, as in "(default
// 50)" for keep.
std::string usage() {
  std::string u = "Usage of tolvane:\n";
  for (const auto& f : kFlags) {
    u += std::string("  -") + f.name;
    if (f.k == kind::text) u += " string";
    if (f.k == kind::integer) u += " int";
    u += "\n    \t";
    u += f.help;
    if (*f.def) u += std::string(" (default ") + f.def + ")";
    u += "\n";
  }
  return u;
}

parsed parseOptions(const std::vector<std::string>& args, options* o, std::string* err) {
  for (size_t i = 0; i < args.size(); i++) {
    const std::string& a = args[i];
    // A lone "-" or a word without a dash stops parsing, and the rest of the arguments are left
    // unread.
    if (a.size() < 2 || a[0] != '-') break;  // the first plain argument ends the options
    if (a == "--") break;
    // Both -name and --name are accepted; a third dash or an "=" right after the dashes is a
    // syntax error.
    std::string body = a.substr(a[1] == '-' ? 2 : 1);
    if (body.empty() || body[0] == '-' || body[0] == '=') {
      *err = "bad flag syntax: " + a;
      return parsed::bad;
    }
    size_t eq = body.find('=');
    std::string name = body.substr(0, eq);
    const flag* f = find(name);
    if (!f) {
      // h and help are recognised only because they are not in the table.
      if (name == "h" || name == "help") return parsed::help;
      *err = "flag provided but not defined: -" + name;
      return parsed::bad;
    }
    std::string value;
    if (eq != std::string::npos) {
      value = body.substr(eq + 1);
    } else if (f->k == kind::boolean) {
      // A boolean never takes the next argument: "-webimages false" sets true, and "false" then
      // ends the options as a plain argument.
      value = "true";
    } else if (i + 1 < args.size()) {
      // The next argument is taken even when it starts with a dash, so "-tz -keep" sets tz to
      // "-keep".
      value = args[++i];
    } else {
      *err = "flag needs an argument: -" + name;
      return parsed::bad;
    }
    if (!set(*f, value, o)) {
      *err = "invalid value " + base::Quote(value) + " for flag -" + name + ": parse error";
      return parsed::bad;
    }
  }
  return parsed::ok;
}

const std::vector<std::string> kModelFiles = {
    "/proc/device-tree/model", "/sys/devices/soc0/machine", "/sys/firmware/devicetree/base/model"};

// The option is compared in lower case and wins over the model files.
std::pair<ui::Device, std::string> detect(const std::string& option,
                                          const std::vector<std::string>& files) {
  std::string o = base::Lower(option);
  if (o == "pro" || o == "paperpro" || o == "ferrari") return {ui::PaperPro, "set by -device"};
  if (o == "move" || o == "paperpromove" || o == "chiappa")
    return {ui::PaperProMove, "set by -device"};
  for (const auto& path : files) {
    // A file that cannot be read is skipped and the next one is tried.
    auto data = base::ReadFile(path, 4096);
    if (!data) continue;
    // Trim NUL bytes, spaces and line feeds at both ends.
    std::string text = *data;
    auto cut = [](char c) { return c == '\0' || c == ' ' || c == '\n'; };
    while (!text.empty() && cut(text.back())) text.pop_back();
    size_t start = 0;
    while (start < text.size() && cut(text[start])) start++;
    text = text.substr(start);
    std::string l = base::Lower(text);
    // Move is tested before Paper Pro because a Move's model text can also contain "paper pro".
    if (l.find("chiappa") != std::string::npos || l.find("move") != std::string::npos)
      return {ui::PaperProMove, text};
    if (l.find("ferrari") != std::string::npos || l.find("paper pro") != std::string::npos)
      return {ui::PaperPro, text};
  }
  // With no usable option or file text, the Paper Pro is assumed.
  return {ui::PaperPro, "unknown"};
}

std::string dataDir(const std::string& option) {
  if (!option.empty()) return option;
  char buf[PATH_MAX];
  // readlink does not add a terminating NUL, so only its n bytes are used.
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n > 0) {
    std::string exe(buf, static_cast<size_t>(n));
    size_t slash = exe.rfind('/');
    // A binary directly in the root gives "/" rather than an empty path.
    if (slash != std::string::npos) return slash == 0 ? "/" : exe.substr(0, slash);
  }
  const char* tmp = std::getenv("TMPDIR");
  // An empty TMPDIR counts as unset.
  return tmp && *tmp ? tmp : "/tmp";
}

std::string msClientID(const std::string& option, const std::string& dir,
                       const std::vector<imap::Account>& accounts) {
  // An option made only of whitespace counts as not given.
  std::string id = trim(option, " \t\r\n\v\f");
  if (!id.empty()) return id;
  if (auto data = base::ReadFile(dir + "/msclient.txt", 64 * 1024)) {
    id = msauth::ClientIDFromText(*data);
    if (!id.empty()) return id;
  }
  // The first account with a non-empty client ID gives it; none gives "".
  for (const auto& a : accounts)
    if (!a.ClientID.empty()) return a.ClientID;
  return "";
}

}  // namespace tolvane
