/*
 * Makes throwaway X.509 certificates through OpenSSL and hands them out as PEM text. Both public
 * factories go through one builder, which makes a fresh P-256 key, fills in the certificate, signs
 * it and writes both out. Without an issuer the certificate signs itself and is marked as an
 * authority; with one, the issuer's certificate and key are read back from their PEM and sign the
 * new one. So an authority has to be made first, and its private key must still be in the struct
 * passed on.
 */
#include "support/test_certificate.h"

#include <arpa/inet.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <memory>
#include <stdexcept>

namespace testing_support {

namespace {

using PKey = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using Cert = std::unique_ptr<X509, decltype(&X509_free)>;

// Throws std::runtime_error with the name of the step that failed, so a certificate is never
// handed out half made.
void Check(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(what);
}

std::string ToPem(X509* cert) {
  std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), BIO_free);
  Check(PEM_write_bio_X509(bio.get(), cert) == 1, "write cert");
  char* data = nullptr;
  long size = BIO_get_mem_data(bio.get(), &data);
  // The bytes belong to the memory BIO, which is freed on return, so they are copied out by
  // length.
  return std::string(data, static_cast<size_t>(size));
}

// The null cipher and passphrase write the key unencrypted, so ReadKey can load it again without a
// prompt.
std::string ToPem(EVP_PKEY* key) {
  std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), BIO_free);
  Check(PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr) == 1,
        "write key");
  char* data = nullptr;
  long size = BIO_get_mem_data(bio.get(), &data);
  return std::string(data, static_cast<size_t>(size));
}

PKey ReadKey(const std::string& pem) {
  // The BIO reads straight from the string's bytes without copying them, so `pem` must stay
  // unchanged until the key is parsed.
  std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())), BIO_free);
  PKey key(PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr), EVP_PKEY_free);
  Check(key != nullptr, "read key");
  return key;
}

Cert ReadCert(const std::string& pem) {
  std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())), BIO_free);
  Cert cert(PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr), X509_free);
  Check(cert != nullptr, "read cert");
  return cert;
}

// Builds one extension from OpenSSL's configuration syntax, such as "critical,CA:TRUE".
// X509_add_ext stores a copy, at the end for -1, so the extension made here is freed afterwards.
void AddExtension(X509* cert, X509* issuer, int nid, const std::string& value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.c_str());
  Check(ext != nullptr, "extension");
  X509_add_ext(cert, ext, -1);
  X509_EXTENSION_free(ext);
}

TestCertificate Make(const std::string& common_name, const std::vector<std::string>& alt_names,
                     const TestCertificate* issuer) {
  PKey key(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"), EVP_PKEY_free);
  Check(key != nullptr, "keygen");
  Cert cert(X509_new(), X509_free);
  // Versions count from zero: 2 means X.509 v3, the version that allows extensions.
  X509_set_version(cert.get(), 2);
  // Shared by every certificate made in the process, so that two from the same issuer differ in
  // serial number.
  static long serial = 1;
  ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial++);
  // Valid from an hour ago, which tolerates a slightly slow clock, until seven days from now.
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), 7L * 24 * 3600);
  X509_set_pubkey(cert.get(), key.get());
  X509_NAME* name = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>(common_name.c_str()), -1, -1, 0);

  Cert issuer_cert(nullptr, X509_free);
  PKey signer(nullptr, EVP_PKEY_free);
  if (issuer) {
    issuer_cert = ReadCert(issuer->cert_pem);
    signer = ReadKey(issuer->key_pem);
    X509_set_issuer_name(cert.get(), X509_get_subject_name(issuer_cert.get()));
  } else {
    X509_set_issuer_name(cert.get(), name);
  }
  X509* issuer_x509 = issuer ? issuer_cert.get() : cert.get();
  if (!issuer) {
    AddExtension(cert.get(), issuer_x509, NID_basic_constraints, "critical,CA:TRUE");
    AddExtension(cert.get(), issuer_x509, NID_key_usage, "critical,keyCertSign,cRLSign");
  } else {
    AddExtension(cert.get(), issuer_x509, NID_basic_constraints, "CA:FALSE");
    std::string alt;
    for (const auto& n : alt_names) {
      unsigned char buf[16];
      const bool ip = inet_pton(AF_INET, n.c_str(), buf) == 1 || inet_pton(AF_INET6, n.c_str(), buf) == 1;
      if (!alt.empty()) alt += ",";
      alt += (ip ? "IP:" : "DNS:") + n;
    }
    if (!alt.empty()) AddExtension(cert.get(), issuer_x509, NID_subject_alt_name, alt);
  }
  // Signing comes last because the signature covers all the fields and extensions set above.
  Check(X509_sign(cert.get(), issuer ? signer.get() : key.get(), EVP_sha256()) > 0, "sign");
  return TestCertificate{ToPem(cert.get()), ToPem(key.get())};
}

}  // namespace

TestCertificate TestCertificate::MakeAuthority(const std::string& common_name) {
  return Make(common_name, {}, nullptr);
}

TestCertificate TestCertificate::MakeServer(const TestCertificate& issuer,
                                            const std::string& common_name,
                                            const std::vector<std::string>& alt_names) {
  return Make(common_name, alt_names, &issuer);
}

}  // namespace testing_support
