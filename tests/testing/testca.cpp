/*
 * Creates a throwaway certificate authority and issues server certificates from it, all held as
 * PEM strings. The constructor makes a self-signed P-256 root, valid from two days before now to a
 * year after. Issue parses that root back from PEM on every call, then generates a fresh leaf key
 * and signs a leaf naming the requested DNS names and IPs. WriteFiles puts the root and one leaf
 * pair on disk for clients that read files.
 */
#include "testing/testca.h"

#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <atomic>
#include <fstream>
#include <stdexcept>

namespace testkit {

namespace {

// Shared by every TestCA in the process and atomic, so certificates issued concurrently still get
// distinct serials, counting up from 1000.
std::atomic<long> serialCounter{1000};

void check(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(std::string("test CA: ") + what);
}

std::string keyPEM(EVP_PKEY* k) {
  BIO* b = BIO_new(BIO_s_mem());
  check(PEM_write_bio_PrivateKey(b, k, nullptr, nullptr, 0, nullptr, nullptr) == 1, "key pem");
  char* p;
  // p points into the BIO's own buffer, so it is copied out before BIO_free releases it.
  long n = BIO_get_mem_data(b, &p);
  std::string s(p, static_cast<size_t>(n));
  BIO_free(b);
  return s;
}

std::string certPEM(X509* c) {
  BIO* b = BIO_new(BIO_s_mem());
  check(PEM_write_bio_X509(b, c) == 1, "cert pem");
  char* p;
  long n = BIO_get_mem_data(b, &p);
  std::string s(p, static_cast<size_t>(n));
  BIO_free(b);
  return s;
}

void addExt(X509* cert, X509* issuer, int nid, const std::string& value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  // Setting both issuer and subject lets "hash" and "keyid:always" find the key identifiers they
  // are derived from.
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.c_str());
  check(ext != nullptr, "extension");
  // X509_add_ext keeps its own copy, so ours is freed.
  X509_add_ext(cert, ext, -1);
  X509_EXTENSION_free(ext);
}

// Makes an unsigned certificate for key, issued by issuer (itself when null).
X509* makeCert(EVP_PKEY* key, const std::string& cn, X509* issuer, std::chrono::hours from,
               std::chrono::hours to) {
  X509* c = X509_new();
  // Zero-based: 2 means X.509 v3, which extensions need.
  X509_set_version(c, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(c), serialCounter++);
  // Offsets are hours from now, converted to seconds; a negative from backdates the start.
  X509_gmtime_adj(X509_getm_notBefore(c), static_cast<long>(from.count()) * 3600);
  X509_gmtime_adj(X509_getm_notAfter(c), static_cast<long>(to.count()) * 3600);
  X509_set_pubkey(c, key);
  X509_NAME* name = X509_get_subject_name(c);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>(cn.c_str()), -1, -1, 0);
  X509_set_issuer_name(c, issuer ? X509_get_subject_name(issuer) : name);
  return c;
}

}  // namespace

TestCA::TestCA(std::string commonName) {
  EVP_PKEY* key = EVP_EC_gen("P-256");
  check(key != nullptr, "key");
  X509* c =
      makeCert(key, commonName, nullptr, std::chrono::hours(-48), std::chrono::hours(24 * 365));
  addExt(c, c, NID_basic_constraints, "critical,CA:TRUE");
  addExt(c, c, NID_key_usage, "critical,keyCertSign,cRLSign");
  // The leaf's "keyid:always" authority identifier is copied from this; without it addExt would
  // throw.
  addExt(c, c, NID_subject_key_identifier, "hash");
  check(X509_sign(c, key, EVP_sha256()) > 0, "sign root");
  root_ = {certPEM(c), keyPEM(key)};
  X509_free(c);
  EVP_PKEY_free(key);
}

KeyPair TestCA::Issue(const CertOptions& opts) const {
  BIO* b = BIO_new_mem_buf(root_.certPEM.data(), static_cast<int>(root_.certPEM.size()));
  X509* ca = PEM_read_bio_X509(b, nullptr, nullptr, nullptr);
  BIO_free(b);
  b = BIO_new_mem_buf(root_.keyPEM.data(), static_cast<int>(root_.keyPEM.size()));
  EVP_PKEY* caKey = PEM_read_bio_PrivateKey(b, nullptr, nullptr, nullptr);
  BIO_free(b);
  check(ca && caKey, "reading the root");

  EVP_PKEY* key = EVP_EC_gen("P-256");
  std::string cn =
      opts.dnsNames.empty() ? (opts.ips.empty() ? "server" : opts.ips[0]) : opts.dnsNames[0];
  X509* c = makeCert(key, cn, ca, opts.notBefore, opts.notAfter);
  std::string san;
  for (const auto& n : opts.dnsNames) san += (san.empty() ? "DNS:" : ",DNS:") + n;
  for (const auto& ip : opts.ips) san += (san.empty() ? "IP:" : ",IP:") + ip;
  if (!san.empty()) addExt(c, ca, NID_subject_alt_name, san);
  addExt(c, ca, NID_basic_constraints, "critical,CA:FALSE");
  addExt(c, ca, NID_ext_key_usage, "serverAuth");
  addExt(c, ca, NID_authority_key_identifier, "keyid:always");
  check(X509_sign(c, caKey, EVP_sha256()) > 0, "sign leaf");
  KeyPair kp{certPEM(c), keyPEM(key)};
  X509_free(c);
  X509_free(ca);
  EVP_PKEY_free(key);
  EVP_PKEY_free(caKey);
  return kp;
}

TestCA::Files TestCA::WriteFiles(const std::string& dir, const std::string& name,
                                 const KeyPair& kp) const {
  // The root file is always named ca.pem, so several leaves written to one folder share it.
  Files f{dir + "/ca.pem", dir + "/" + name + ".crt", dir + "/" + name + ".key"};
  // Each temporary stream is flushed and closed at the end of its statement, so the files are
  // complete on return.
  std::ofstream(f.ca) << root_.certPEM;
  std::ofstream(f.cert) << kp.certPEM;
  std::ofstream(f.key) << kp.keyPEM;
  return f;
}

}  // namespace testkit
