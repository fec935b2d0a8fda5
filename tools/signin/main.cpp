// signin: signs a Hotmail / Outlook.com address in from a computer, through the same device-code
// flow as the tablet, and keeps its tokens in tokens.json of a data folder, which ./deploy.sh
// then copies to the tablet.
//
//   signin [-data DIR] [-msclient ID] [-authority URL] ADDRESS
#include <cstdio>
#include <string>
#include <vector>

#include "base/files.h"
#include "certs/certs.h"
#include "imap/imap.h"
#include "msauth/msauth.h"

namespace {

// Printed to stderr whenever parse fails, and the program then exits with status 2.
constexpr char kUsage[] =
    "usage: signin [-data DIR] [-msclient ID] [-authority URL] ADDRESS\n"
    "  Signs a Hotmail / Outlook.com address in through Microsoft's device-code page and keeps\n"
    "  its tokens in DIR/tokens.json (DIR: data, beside where you run it), for ./deploy.sh.\n"
    "  -msclient  the app registration's client ID (default: the first line of DIR/msclient.txt)\n"
    "  -authority the token service's address (default: Microsoft's consumer endpoint)\n";

// The three flags fill the first three fields, and address is the one bare argument. data is
// relative to the working directory. An empty msclient or authority means the flag was not given.
struct options {
  std::string data = "data";
  std::string msclient;
  std::string authority;
  std::string address;
};

// Flags may come before or after the address. Parsing fails on a flag with no value, an unknown
// dash argument, a second bare argument or a missing address. For example, "-data d a@b" parses,
// while "a@b c@d" and "-data" alone fail. A value after a flag is taken as it is, even when it
// starts with a dash.
bool parse(const std::vector<std::string>& args, options* o) {
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    std::string* into = a == "-data" ? &o->data
                        : a == "-msclient" ? &o->msclient
                        : a == "-authority" ? &o->authority
                                            : nullptr;
    if (into) {
      if (++i == args.size()) return false;
      *into = args[i];
    } else if (a.starts_with("-") || !o->address.empty()) {
      return false;
    } else {
      o->address = a;
    }
  }
  return !o->address.empty();
}

int run(const options& o) {
  // Usage and setup errors exit with 2; failures of the sign-in itself exit with 1.
  if (!imap::ValidAddress(o.address)) {
    std::fprintf(stderr, "signin: %s does not look like an email address\n", o.address.c_str());
    return 2;
  }
  // -msclient wins over the file. The file is read only when the flag is absent and at most 64 KiB
  // is read; an unreadable file just leaves id empty for the check below.
  std::string id = o.msclient;
  if (id.empty()) {
    if (auto text = base::ReadFile(o.data + "/msclient.txt", 64 * 1024)) id = msauth::ClientIDFromText(*text);
  }
  if (id.empty()) {
    std::fprintf(stderr,
                 "signin: no client ID. Put it in %s/msclient.txt or give -msclient "
                 "(README, \"Set up Hotmail\").\n",
                 o.data.c_str());
    return 2;
  }
  certs::Install();
  msauth::Client c;
  c.Authority = o.authority;
  c.ClientID = id;
  const base::Context ctx = base::Context::Background();
  auto code = c.Start(ctx);
  if (!code) {
    std::fprintf(stderr, "signin: %s\n", code.error().text.c_str());
    return 1;
  }
  std::printf("To sign in %s, open %s on any device and enter the code %s\n", o.address.c_str(),
              code->URL.c_str(), code->UserCode.c_str());
  std::printf("Waiting for you to approve (Ctrl-C to stop)...\n");
  // Flushed before Wait blocks, so the code reaches the user even when stdout is a fully buffered
  // pipe.
  std::fflush(stdout);
  auto token = c.Wait(ctx, *code);
  if (!token) {
    std::fprintf(stderr, "signin: not signed in: %s\n", token.error().text.c_str());
    return 1;
  }
  // Tokens are stored under the address. If storing fails the program still exits with 1, although
  // the sign-in itself worked.
  msauth::Store store(o.data + "/tokens.json");
  if (auto st = store.Put(o.address, *token); !st) {
    std::fprintf(stderr, "signin: signed in, but the tokens could not be kept: %s\n",
                 st.error().text.c_str());
    return 1;
  }
  std::printf("Signed in. The tokens are in %s/tokens.json.\n", o.data.c_str());
  std::printf("accounts.txt needs this line for the account (if it is not there yet):\n");
  // The suggested line joins the address with the client ID actually used, whichever source it
  // came from.
  std::printf("Outlook | outlook | %s | %s\n", o.address.c_str(), id.c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  options o;
  if (!parse(std::vector<std::string>(argv + 1, argv + argc), &o)) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  return run(o);
}
