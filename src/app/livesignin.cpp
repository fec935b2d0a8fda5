// The Microsoft sign-in as the accounts screens drive it: the device-code flow of msauth, the
// tokens it gives kept under the address.
#include "app/live.h"
#include "msauth/msauth.h"

namespace app {

namespace {

class liveSignIn : public SignIn {
 public:
  liveSignIn(const std::string& path, std::string clientID) : store(path) {
    c.ClientID = std::move(clientID);
  }

  std::string ClientID() override { return c.ClientID; }

  base::Status Finish(const base::Context& ctx, const msauth::Code& code,
                      const std::string& user) override {
    msauth::Token t = PW_TRY(c.Wait(ctx, code));
    return store.Put(user, t);
  }

  // A token that stays behind signs nobody in once the account is gone; there is nothing the
  // user could do about a failure here.
  void Forget(const std::string& user) override { (void)store.Delete(user); }

  base::Result<msauth::Code> Start(const base::Context& ctx) override { return c.Start(ctx); }

  msauth::Store store;
  msauth::Client c;
};

}  // namespace

std::shared_ptr<SignIn> LiveSignIn(const std::string& dataDir, const std::string& clientID) {
  if (clientID.empty()) return nullptr;
  return std::make_shared<liveSignIn>(dataDir + "/tokens.json", clientID);
}

}  // namespace app
