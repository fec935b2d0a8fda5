// The root pool: the built-in bundle always, the system's roots where SSL_CERT_FILE, SSL_CERT_DIR
// or the usual places have them; checked by real handshakes against a throw-away CA.
#include "certs/certs.h"

#include <gtest/gtest.h>
#include <openssl/pem.h>
#include <openssl/x509_vfy.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <future>
#include <sstream>

#include "testing/servers.h"
#include "testing/testca.h"

namespace certs {
namespace {

using namespace std::chrono_literals;

// Counts only the BEGIN lines and does not check for matching END lines. Each search restarts one
// byte past the last hit, so a bundle with two certificates gives 2.
size_t countBlocks(std::string_view pem) {
  size_t n = 0;
  for (size_t at = pem.find("-----BEGIN CERTIFICATE-----"); at != std::string_view::npos;
       at = pem.find("-----BEGIN CERTIFICATE-----", at + 1)) {
    ++n;
  }
  return n;
}

// The bundle opens with a "##" header. AddPEM must load exactly as many certificates as there are
// BEGIN lines, so every block parses.
TEST(Bundle, EveryCertificateIsNamedAndLoads) {
  std::string_view b = Bundle();
  ASSERT_EQ(b.substr(0, 2), "##");
  size_t blocks = countBlocks(b);
  EXPECT_GE(blocks, 100u);
  net::RootPool p;
  EXPECT_EQ(p.AddPEM(b), blocks);
  // Each block follows its name and a line of "=" exactly as long.
  std::istringstream in{std::string(b)};
  // prev2 and prev are the two lines before the current one. std::exchange moves the old prev into
  // prev2 and the current line into prev.
  std::string prev2, prev, line;
  size_t named = 0;
  while (std::getline(in, line)) {
    if (line == "-----BEGIN CERTIFICATE-----") {
      EXPECT_FALSE(prev2.empty());
      // For example, a block named "Foo CA" (6 characters) must be preceded by "======".
      EXPECT_EQ(prev, std::string(prev2.size(), '=')) << prev2;
      ++named;
    }
    prev2 = std::exchange(prev, line);
  }
  EXPECT_EQ(named, blocks);
}

// The first root of the bundle verifies against a pool built with no system roots at all.
TEST(BuildPool, BundleAloneIsTrusted) {
  // An empty SystemRoots gives a pool holding the built-in bundle alone.
  auto pool = buildPool({});
  std::string b(Bundle());
  BIO* bio = BIO_new_mem_buf(b.data(), static_cast<int>(b.size()));
  X509* root = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
  BIO_free(bio);
  ASSERT_NE(root, nullptr);
  X509_STORE_CTX* ctx = X509_STORE_CTX_new();
  // The self-signed root is verified as its own chain, which succeeds only if the store holds it.
  X509_STORE_CTX_init(ctx, pool->Store(), root, nullptr);
  EXPECT_EQ(X509_verify_cert(ctx), 1)
      << X509_verify_cert_error_string(X509_STORE_CTX_get_error(ctx));
  X509_STORE_CTX_free(ctx);
  X509_free(root);
}

class SystemRootsTest : public ::testing::Test {
 protected:
  // ca_ is declared before srv_, so it is built first and can issue the server's certificate in
  // this initializer. Each connection is greeted with one line.
  SystemRootsTest() : srv_(ca_.Issue(), [](testkit::ServerConn& c) { c.Write("hello\r\n"); }) {}
  // Clears the variables so later tests do not inherit them.
  ~SystemRootsTest() override {
    unsetenv("SSL_CERT_FILE");
    unsetenv("SSL_CERT_DIR");
  }
  // Whether a handshake with the test server succeeds against pool.
  std::string dial(const net::RootPool& pool) {
    auto s = net::DialTLS(base::Context::Background(), srv_.Address(), 20s, pool);
    // Returns the error text rather than a bool, so a failed expectation shows why the handshake
    // failed.
    return s ? "ok" : s.error().text;
  }
  std::string writeFile(const std::string& name, const std::string& text) {
    std::string p = dir_.File(name);
    // The temporary stream is flushed and closed at the end of this statement, before the path is
    // returned.
    std::ofstream(p) << text;
    return p;
  }
  testkit::TestCA ca_;
  testkit::TLSServer srv_;
  testkit::TempDir dir_;
};

// The throw-away CA is not in the bundle, so the handshake must fail.
TEST_F(SystemRootsTest, TestCAIsNotTrustedByTheBundle) { EXPECT_NE(dial(*buildPool({})), "ok"); }

TEST_F(SystemRootsTest, CertFileFromEnvironment) {
  std::string file = writeFile("roots.pem", ca_.CertPEM());
  setenv("SSL_CERT_FILE", file.c_str(), 1);
  SystemRoots where = systemRoots();
  EXPECT_EQ(where.files, std::vector<std::string>{file});
  EXPECT_EQ(dial(*buildPool(where)), "ok");
}

TEST_F(SystemRootsTest, FirstFileWithCertificatesIsUsed) {
  testkit::TestCA other("Other CA");
  std::string garbage = writeFile("garbage.pem", "not a certificate\n");
  std::string good = writeFile("good.pem", ca_.CertPEM());
  std::string later = writeFile("later.pem", other.CertPEM());
  // The missing file and the one without certificates are passed over. good is the first file that
  // holds certificates, so ca_ is trusted.
  EXPECT_EQ(dial(*buildPool({.files = {dir_.File("missing.pem"), garbage, good, later}})), "ok");
  // Only the first file that holds certificates counts, as with any one system bundle.
  EXPECT_NE(dial(*buildPool({.files = {later, good}})), "ok");
}

TEST_F(SystemRootsTest, HashedDirectoryFromEnvironment) {
  BIO* bio = BIO_new_mem_buf(ca_.CertPEM().data(), static_cast<int>(ca_.CertPEM().size()));
  X509* cert = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
  BIO_free(bio);
  char hash[16];
  // Builds the file name OpenSSL's hashed-directory lookup expects: the subject hash as eight hex
  // digits plus ".0". For example, 0x1a2b3c becomes "001a2b3c.0".
  std::snprintf(hash, sizeof hash, "%08lx.0", X509_subject_name_hash(cert));
  X509_free(cert);
  std::string sub = dir_.File("certs");
  ASSERT_EQ(mkdir(sub.c_str(), 0755), 0);
  writeFile(std::string("certs/") + hash, ca_.CertPEM());
  // The variable holds a colon-separated list. A directory that does not exist stays in the list
  // (see below) and is simply skipped when loading.
  setenv("SSL_CERT_DIR", (dir_.File("nothing-here") + ":" + sub).c_str(), 1);
  SystemRoots where = systemRoots();
  EXPECT_EQ(where.dirs, (std::vector<std::string>{dir_.File("nothing-here"), sub}));
  EXPECT_EQ(dial(*buildPool({.dirs = where.dirs})), "ok");
}

TEST(Pool, BuiltOnceForAllThreadsAndInstalled) {
  std::vector<std::future<const net::RootPool*>> fs;
  for (int i = 0; i < 4; ++i) {
    // Four threads call Pool() at once; getting the same address from all of them shows the pool
    // is built only once.
    fs.push_back(std::async(std::launch::async, [] { return &Pool(); }));
  }
  const net::RootPool* first = fs[0].get();
  for (size_t i = 1; i < fs.size(); ++i) EXPECT_EQ(fs[i].get(), first);
  Install();
  EXPECT_EQ(net::DefaultRoots(), first);
}

}  // namespace
}  // namespace certs
