// Only in the tablet's static build. A static executable must not load parts of the C library or
// plugins at run time: they would come from whatever the tablet has installed, not from what was
// linked in. The program needs none of them (names resolve through dnsfix, the root certificates
// and fonts are built in), but a few functions that could reach them come along with library
// code we do use: OpenSSL's host-name lookups and module loading, c-ares's service-name
// lookups, ICU's plugin loading. The link routes each to a stand-in below (see CMakeLists.txt)
// that answers "not available", and fails on any other use of such functions.
#include <dlfcn.h>
#include <errno.h>
#include <netdb.h>
#include <openssl/ssl.h>

extern "C" {

void* __wrap_dlopen(const char*, int) { return nullptr; }

int __wrap_getaddrinfo(const char*, const char*, const addrinfo*, addrinfo** res) {
  *res = nullptr;
  return EAI_FAIL;
}

hostent* __wrap_gethostbyname(const char*) {
  h_errno = NO_RECOVERY;
  return nullptr;
}

int __wrap_getnameinfo(const sockaddr*, socklen_t, char*, socklen_t, char*, socklen_t, int) {
  return EAI_FAIL;
}

servent* __wrap_getservbyname(const char*, const char*) { return nullptr; }

int __wrap_getservbyport_r(int, const char*, servent*, char*, size_t, servent** result) {
  *result = nullptr;
  return ENOENT;
}

}  // extern "C"

namespace {

// OpenSSL would otherwise read the openssl.cnf at the path compiled into it, a file written for
// the tablet's own OpenSSL, which may ask for modules to be loaded. Runs before main, ahead of
// any TLS use.
[[gnu::constructor]] void noOpenSSLConfig() {
  OPENSSL_init_ssl(OPENSSL_INIT_NO_LOAD_CONFIG, nullptr);
}

}  // namespace
