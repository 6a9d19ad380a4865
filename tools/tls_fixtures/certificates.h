#pragma once
// Certificates made on the spot for the loopback TLS servers of tests and benchmarks: a root
// authority, intermediates under it, leaf certificates for names and self-signed ones, each valid
// over a span chosen relative to now, so that nothing checked in can expire. Keys are ECDSA P-256,
// quick to make. The program never trusts any of them by itself: a test hands a root to its client
// through HttpOptions::trust, a benchmark through SSL_CERT_FILE.

#include <chrono>
#include <memory>
#include <string>
#include <vector>

struct evp_pkey_st;
struct x509_st;

namespace repository::fixtures {

// A validity span, relative to the moment the certificate is made.
struct Validity {
  std::chrono::seconds from{-3600};
  std::chrono::seconds until{7 * 24 * 3600};

  static Validity expired() { return {std::chrono::hours(-48), std::chrono::hours(-24)}; }
  static Validity notYetValid() { return {std::chrono::hours(24), std::chrono::hours(48)}; }
};

// What a server presents: its certificate, then the intermediates that link it to a root (PEM),
// and its private key (PEM).
struct Credentials {
  std::string chain;
  std::string key;
};

class CertificateAuthority {
 public:
  // A self-signed root.
  explicit CertificateAuthority(const std::string& name, Validity validity = {});

  // An intermediate authority issued by this one.
  CertificateAuthority intermediate(const std::string& name, Validity validity = {}) const;
  // A server certificate for `names`: IPv4 addresses become IP entries, anything else DNS
  // entries of its subjectAltName; the first name is also its common name. The chain holds the
  // intermediates up to the root (not the root).
  Credentials issue(const std::vector<std::string>& names, Validity validity = {}) const;
  // The same certificate without the intermediates that link it to the root.
  Credentials issueWithoutChain(const std::vector<std::string>& names,
                                Validity validity = {}) const;

  // This authority's own certificate (PEM): a root's is what a client trusts.
  std::string certificate() const;

 private:
  CertificateAuthority() = default;

  std::shared_ptr<evp_pkey_st> key_;
  std::shared_ptr<x509_st> certificate_;
  std::string intermediates_;  // PEM of this authority and the ones between it and the root
};

// A server certificate that signs itself, for `names`.
Credentials selfSigned(const std::vector<std::string>& names, Validity validity = {});

}  // namespace repository::fixtures
