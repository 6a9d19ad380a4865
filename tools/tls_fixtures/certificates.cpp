/*
 * Makes test keys and certificates through OpenSSL. newKey generates P-256 keys, makeCertificate
 * builds and signs a version 3 certificate as an authority or a server leaf, and pemOf renders
 * certificates and keys as PEM text. CertificateAuthority keeps its key and certificate in
 * shared_ptrs freed by OpenSSL's free functions, so copies share them. Each authority also keeps
 * the PEM of itself and the authorities between it and the root, which issue appends after the
 * leaf. Every OpenSSL failure throws through require.
 */
#include "tools/tls_fixtures/certificates.h"

#include <arpa/inet.h>
#include <openssl/bio.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509v3.h>

#include <cstdint>
#include <stdexcept>

namespace repository::fixtures {

namespace {

// Fixtures that cannot be made leave the test nothing to stand on: they throw, and the test fails.
void require(bool done, const char* what) {
  if (!done) throw std::runtime_error(std::string("cannot make test certificates: ") + what);
}

std::shared_ptr<EVP_PKEY> newKey() {
  // EVP_EC_gen returns null on failure; the deleter frees the key when the last owner goes.
  std::shared_ptr<EVP_PKEY> key(EVP_EC_gen("P-256"), EVP_PKEY_free);
  require(key != nullptr, "key");
  return key;
}

bool isIpv4Address(const std::string& name) {
  in_addr address{};
  return ::inet_pton(AF_INET, name.c_str(), &address) == 1;
}

void addExtension(X509* certificate, X509V3_CTX& context, int nid, const std::string& value) {
  X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value.c_str());
  // X509_add_ext stores its own copy, so the extension made here is freed after adding.
  require(extension != nullptr && X509_add_ext(certificate, extension, -1) == 1, "extension");
  X509_EXTENSION_free(extension);
}

// Holds references, so every value it names must outlive the makeCertificate call it is built for.
struct Subject {
  const std::string& commonName;
  const EVP_PKEY* key;
  bool authority;
  const std::vector<std::string>& names;  // of a server certificate
};

// A certificate for `subject`, signed by `issuerKey` under `issuer` (itself when null).
std::shared_ptr<X509> makeCertificate(const Subject& subject, X509* issuer, EVP_PKEY* issuerKey,
                                      Validity validity) {
  std::shared_ptr<X509> made(X509_new(), X509_free);
  X509* certificate = made.get();
  std::uint64_t serial = 0;
  require(certificate != nullptr &&
              RAND_bytes(reinterpret_cast<unsigned char*>(&serial), sizeof serial) == 1,
          "certificate");
  X509_set_version(certificate, X509_VERSION_3);
  ASN1_INTEGER_set_int64(X509_get_serialNumber(certificate),
                         static_cast<std::int64_t>(serial >> 1));
  // The offsets are seconds from now: the default makes a certificate valid from an hour ago until
  // a week ahead.
  X509_gmtime_adj(X509_getm_notBefore(certificate), static_cast<long>(validity.from.count()));
  X509_gmtime_adj(X509_getm_notAfter(certificate), static_cast<long>(validity.until.count()));
  X509_set_pubkey(certificate, const_cast<EVP_PKEY*>(subject.key));
  X509_NAME* name = X509_get_subject_name(certificate);
  X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>("Repository Test fixtures"), -1,
                             -1, 0);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>(subject.commonName.c_str()), -1,
                             -1, 0);
  // Without an issuer the subject name is also the issuer name, which makes roots and selfSigned
  // certificates self-issued.
  X509_set_issuer_name(certificate, issuer != nullptr ? X509_get_subject_name(issuer) : name);

  X509V3_CTX context;
  // A self-signed certificate is its own issuer in the context, so "keyid:always" reads the
  // subject key identifier added just before it; that is why the identifier comes first.
  X509V3_set_ctx(&context, issuer != nullptr ? issuer : certificate, certificate, nullptr, nullptr,
                 0);
  addExtension(certificate, context, NID_subject_key_identifier, "hash");
  addExtension(certificate, context, NID_authority_key_identifier, "keyid:always");
  if (subject.authority) {
    addExtension(certificate, context, NID_basic_constraints, "critical,CA:TRUE");
    addExtension(certificate, context, NID_key_usage, "critical,keyCertSign,cRLSign");
  } else {
    addExtension(certificate, context, NID_basic_constraints, "critical,CA:FALSE");
    addExtension(certificate, context, NID_key_usage, "critical,digitalSignature");
    addExtension(certificate, context, NID_ext_key_usage, "serverAuth");
    std::string alternatives;
    for (const std::string& entry : subject.names) {
      if (!alternatives.empty()) alternatives += ',';
      alternatives += isIpv4Address(entry) ? "IP:" : "DNS:";
      alternatives += entry;
    }
    if (!alternatives.empty())
      addExtension(certificate, context, NID_subject_alt_name, alternatives);
  }
  // Signing comes last because the signature covers every field and extension set above.
  require(X509_sign(certificate, issuerKey, EVP_sha256()) > 0, "signature");
  return made;
}

std::string pemOf(X509* certificate) {
  BIO* out = BIO_new(BIO_s_mem());
  require(out != nullptr && PEM_write_bio_X509(out, certificate) == 1, "PEM");
  char* data = nullptr;
  // The pointer refers into the BIO's own buffer, so the string copies it before BIO_free releases
  // it.
  const long size = BIO_get_mem_data(out, &data);
  std::string pem(data, static_cast<std::size_t>(size));
  BIO_free(out);
  return pem;
}

std::string pemOf(EVP_PKEY* key) {
  BIO* out = BIO_new(BIO_s_mem());
  require(out != nullptr &&
              PEM_write_bio_PrivateKey(out, key, nullptr, nullptr, 0, nullptr, nullptr) == 1,
          "PEM");
  char* data = nullptr;
  const long size = BIO_get_mem_data(out, &data);
  std::string pem(data, static_cast<std::size_t>(size));
  BIO_free(out);
  return pem;
}

std::string commonNameOf(const std::vector<std::string>& names) {
  // With no names the common name falls back to "server".
  return names.empty() ? "server" : names.front();
}

}  // namespace

CertificateAuthority::CertificateAuthority(const std::string& name, Validity validity)
    : key_(newKey()) {
  // Subject holds a reference to its names, so the empty list must outlive the call; a static one
  // does.
  static const std::vector<std::string> none;
  certificate_ = makeCertificate({name, key_.get(), true, none}, nullptr, key_.get(), validity);
}

CertificateAuthority CertificateAuthority::intermediate(const std::string& name,
                                                        Validity validity) const {
  static const std::vector<std::string> none;
  // The private default constructor leaves both members empty until they are filled below.
  CertificateAuthority issued;
  issued.key_ = newKey();
  issued.certificate_ = makeCertificate({name, issued.key_.get(), true, none}, certificate_.get(),
                                        key_.get(), validity);
  // The new authority's PEM goes before its parent's list; for root, then A, then B, B holds B
  // followed by A, the order a leaf's chain needs.
  issued.intermediates_ = pemOf(issued.certificate_.get()) + intermediates_;
  return issued;
}

Credentials CertificateAuthority::issue(const std::vector<std::string>& names,
                                        Validity validity) const {
  Credentials credentials = issueWithoutChain(names, validity);
  // A root's list is empty, so a leaf issued by a root carries only its own certificate.
  credentials.chain += intermediates_;
  return credentials;
}

Credentials CertificateAuthority::issueWithoutChain(const std::vector<std::string>& names,
                                                    Validity validity) const {
  const auto key = newKey();
  const auto certificate = makeCertificate({commonNameOf(names), key.get(), false, names},
                                           certificate_.get(), key_.get(), validity);
  return {pemOf(certificate.get()), pemOf(key.get())};
}

std::string CertificateAuthority::certificate() const {
  return pemOf(certificate_.get());
}

Credentials selfSigned(const std::vector<std::string>& names, Validity validity) {
  // The leaf signs itself with its own key and names itself as issuer.
  const auto key = newKey();
  const auto certificate =
      makeCertificate({commonNameOf(names), key.get(), false, names}, nullptr, key.get(), validity);
  return {pemOf(certificate.get()), pemOf(key.get())};
}

}  // namespace repository::fixtures
