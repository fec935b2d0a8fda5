// Renaming an account's tab: RENAME A TAB on the accounts list, a tap on the account (at once
// when there is only one), then its name typed on the entry screen. The name is kept in
// accounts.txt, in the field it always had, so files written before read as they did.
#include <algorithm>

#include "app/app.h"
#include "base/text.h"
#include "imap/imap.h"
#include "ui/reply.h"

namespace app {

namespace {

// The account of this address, or accounts.end().
auto findUser(std::vector<imap::Account>& accounts, std::string_view user) {
  return std::find_if(accounts.begin(), accounts.end(),
                      [&](const imap::Account& a) { return base::EqualFold(a.User, user); });
}

// The name the account would get if it were added now beside the others: what an empty name
// stands for.
std::string defaultName(const std::vector<imap::Account>& accounts, const imap::Account& account) {
  std::vector<imap::Account> others;
  for (const imap::Account& a : accounts) {
    if (!base::EqualFold(a.User, account.User)) others.push_back(a);
  }
  return tabName(others, imap::ProviderFor(account.User).first, account.User);
}

// Why accounts.txt could not keep this name; "" when it can.
std::string nameProblem(std::string_view name) {
  if (name.find('|') != std::string_view::npos) return "A tab's name cannot hold the | character.";
  if (name.starts_with("#")) return "A tab's name cannot begin with #.";
  return "";
}

}  // namespace

void App::startRename(int i) {
  if (i < 0 || i >= static_cast<int>(cfg.Accounts.size())) return;
  ac.renaming = false;
  ac.renameUser = cfg.Accounts[i].User;
  ac.name = cfg.Accounts[i].Name;
  ac.err.clear();
  ac.busy = false;
  ac.layer = 0;
  setMode(Mode::RenameTab);
  fast(true);
  draw();
  turned();
}

ui::FieldView App::renameView() const {
  std::string usual;
  for (const imap::Account& a : cfg.Accounts) {
    if (base::EqualFold(a.User, ac.renameUser)) usual = defaultName(cfg.Accounts, a);
  }
  // Built in steps: GCC 12 at -O3 takes "text" + a temporary string for an overlapping copy.
  std::string prompt = "The tab's name for ";
  prompt += ac.renameUser;
  std::string help = "The name on the account's tab in the inbox. Leave it empty for the usual name, ";
  help += usual;
  help += ".";
  return {.Title = "Rename a tab", .Action = "SAVE", .Prompt = prompt, .Value = ac.name, .Help = help,
          .Err = ac.err, .Layer = ac.layer, .Kind = ui::KindField};
}

void App::rename() {
  auto it = findUser(cfg.Accounts, ac.renameUser);
  if (it == cfg.Accounts.end()) {  // removed meanwhile: nothing left to rename
    openAccounts();
    return;
  }
  std::string name(base::TrimSpace(ac.name));
  if (name.empty()) name = defaultName(cfg.Accounts, *it);
  ac.err = nameProblem(name);
  if (!ac.err.empty()) {
    draw();
    return;
  }
  it->Name = name;
  ac.note = "The tab of " + it->User + " is now named " + name + ".";
  if (!cfg.AccountsPath.empty()) {
    if (auto st = imap::SaveAccounts(cfg.AccountsPath, cfg.Accounts); !st) {
      ac.note = "Renamed the tab of " + it->User + " for now, but the change could not be saved: " + st.error().text;
    }
  }
  openAccounts();
}

}  // namespace app
