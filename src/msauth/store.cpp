// tokens.json: read afresh, changed and written back whole under a lock that every store on the
// file takes, so that two stores (the sign-in and a mail check, or two programs) writing at once
// both keep their entries.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/files.h"
#include "base/text.h"
#include "msauth/msauth.h"

namespace msauth {

namespace {

// A few tokens of a few kilobytes each; a file far larger is not ours.
constexpr size_t kMaxFile = 4 << 20;
// The access token is renewed when it has less than this left, so it never runs out mid-check.
constexpr absl::Duration kMargin = absl::Minutes(3);

// fileLock holds an exclusive flock on path + ".lock" while it lives. flock belongs to the open
// file, not the process, so two stores of one program exclude each other as two programs do.
class fileLock {
 public:
  explicit fileLock(const std::string& path) {
    const std::string lock = path + ".lock";
    fd_ = ::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd_ < 0) {
      err_ = "open " + lock + ": " + std::strerror(errno);
      return;
    }
    while (::flock(fd_, LOCK_EX) != 0) {
      if (errno == EINTR) continue;
      err_ = "lock " + lock + ": " + std::strerror(errno);
      ::close(fd_);
      fd_ = -1;
      return;
    }
  }
  ~fileLock() {
    if (fd_ >= 0) ::close(fd_);  // closing releases the lock
  }
  fileLock(const fileLock&) = delete;
  fileLock& operator=(const fileLock&) = delete;
  // Why the lock is not held; empty when it is.
  const std::string& Err() const { return err_; }

 private:
  int fd_ = -1;
  std::string err_;
};

// The table in the file: empty when there is no file, an error when it cannot be read or is not
// a table (writing over it would lose every other account's sign-in).
base::Result<Table> load(const std::string& path) {
  if (::access(path.c_str(), F_OK) != 0 && errno == ENOENT) return Table{};
  auto text = base::ReadFile(path, kMaxFile);
  if (!text) return std::unexpected(text.error());
  if (base::TrimSpace(*text).empty()) return Table{};  // holds nothing that could be lost
  auto t = decodeTable(*text);
  if (!t) return base::Fail(path + " is damaged (" + t.error().text + ")");
  return t;
}

}  // namespace

base::Result<std::optional<Token>> Store::Get(const std::string& name) {
  absl::MutexLock hold(&mu_);
  // Reading needs no file lock to see a whole file (writes rename), but taking it means a read
  // right after another store's write sees that write.
  fileLock lock(Path);
  Table t = PW_TRY(load(Path));
  auto it = t.find(base::Lower(name));
  if (it == t.end()) return std::optional<Token>();
  return std::optional<Token>(it->second);
}

base::Status Store::Put(const std::string& name, const Token& tok) {
  absl::MutexLock hold(&mu_);
  fileLock lock(Path);
  if (!lock.Err().empty()) return base::Fail(lock.Err());
  Table t = PW_TRY(load(Path));
  t[base::Lower(name)] = tok;
  return base::WriteFileWhole(Path, encodeTable(t), 0600);
}

base::Status Store::Delete(const std::string& name) {
  absl::MutexLock hold(&mu_);
  fileLock lock(Path);
  if (!lock.Err().empty()) return base::Fail(lock.Err());
  Table t = PW_TRY(load(Path));
  if (t.erase(base::Lower(name)) == 0) return base::Ok();
  return base::WriteFileWhole(Path, encodeTable(t), 0600);
}

base::Status Store::replace(const std::string& name, const Token& was, const Token& now) {
  absl::MutexLock hold(&mu_);
  fileLock lock(Path);
  if (!lock.Err().empty()) return base::Fail(lock.Err());
  Table t = PW_TRY(load(Path));
  auto it = t.find(base::Lower(name));
  if (it == t.end() || it->second != was) return base::Ok();
  it->second = now;
  return base::WriteFileWhole(Path, encodeTable(t), 0600);
}

base::Result<Token> Store::current(const base::Context& ctx, const Client& c,
                                   const std::string& name) {
  std::optional<Token> tok = PW_TRY(Get(name));
  if (!tok) return std::unexpected(NotSignedIn());
  if (!tok->Access.empty() && tok->Expiry - absl::Now() > kMargin) return *tok;
  // The renewal runs without the locks: it may take seconds, and a store that renews at the same
  // time only costs one more renewal. Meanwhile the account may have been removed or signed in
  // again: the renewal is kept only where the entry still holds the token it renewed.
  Token fresh = PW_TRY(c.Renew(ctx, *tok));
  PW_TRY(replace(name, *tok, fresh));
  return fresh;
}

base::Result<std::string> Store::Access(const base::Context& ctx, const Client& c,
                                        const std::string& name) {
  return PW_TRY(current(ctx, c, name)).Access;
}

base::Result<std::string> Store::SendAccess(const base::Context& ctx, const Client& c,
                                            const std::string& name) {
  // Checked before any renewal: a token without the permission never gains it by renewing.
  std::optional<Token> kept = PW_TRY(Get(name));
  if (kept && !kept->CanSend()) return std::unexpected(CannotSend());
  Token t = PW_TRY(current(ctx, c, name));
  if (!t.CanSend()) return std::unexpected(CannotSend());
  return t.Access;
}

}  // namespace msauth
