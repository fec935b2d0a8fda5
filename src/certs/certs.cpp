#include "certs/certs.h"

#include <openssl/err.h>
#include <openssl/x509_vfy.h>
#include <sys/stat.h>

#include <cstdlib>
#include <mutex>

#include "base/files.h"

namespace certs {

namespace {

// Distribution bundles are a few hundred kilobytes; a larger file is not one of them.
constexpr size_t kBundleFileLimit = 16 << 20;

// The places Linux distributions keep their roots (Debian and the tablet's own system first).
const char* const kFiles[] = {
    "/etc/ssl/certs/ca-certificates.crt",
    "/etc/pki/tls/certs/ca-bundle.crt",
    "/etc/ssl/ca-bundle.pem",
    "/etc/pki/tls/cacert.pem",
    "/etc/pki/ca-trust/extracted/pem/tls-ca-bundle.pem",
    "/etc/ssl/cert.pem",
};
const char* const kDirs[] = {"/etc/ssl/certs", "/etc/pki/tls/certs"};

std::vector<std::string> splitColons(const std::string& s) {
  std::vector<std::string> out;
  size_t start = 0;
  for (;;) {
    size_t c = s.find(':', start);
    std::string part = s.substr(start, c - start);
    if (!part.empty()) out.push_back(part);
    if (c == std::string::npos) return out;
    start = c + 1;
  }
}

bool isDir(const std::string& p) {
  struct stat st;
  return stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

SystemRoots systemRoots() {
  SystemRoots r;
  const char* file = std::getenv(X509_get_default_cert_file_env());  // SSL_CERT_FILE
  const char* dir = std::getenv(X509_get_default_cert_dir_env());    // SSL_CERT_DIR
  if (file && *file) {
    r.files = {file};
  } else {
    r.files.assign(std::begin(kFiles), std::end(kFiles));
  }
  if (dir && *dir) {
    r.dirs = splitColons(dir);
  } else {
    r.dirs.assign(std::begin(kDirs), std::end(kDirs));
  }
  return r;
}

std::unique_ptr<net::RootPool> buildPool(const SystemRoots& where) {
  auto pool = std::make_unique<net::RootPool>();
  for (const auto& f : where.files) {
    auto text = base::ReadFile(f, kBundleFileLimit);
    if (text && pool->AddPEM(*text) > 0) break;
  }
  // Folders are read as OpenSSL reads them: by subject hash, when a chain needs an issuer.
  for (const auto& d : where.dirs) {
    if (isDir(d)) X509_STORE_load_path(pool->Store(), d.c_str());
  }
  ERR_clear_error();
  pool->AddPEM(Bundle());
  return pool;
}

const net::RootPool& Pool() {
  static std::once_flag once;
  static std::unique_ptr<net::RootPool> pool;
  std::call_once(once, [] { pool = buildPool(systemRoots()); });
  return *pool;
}

// Only the source is installed: the pool is built when the first HTTPS request needs it.
void Install() { net::SetDefaultRoots(&Pool); }

}  // namespace certs
