#pragma once
// A certificate authority of a benchmark's own, made for one run: the credentials of the loopback
// servers under it (for 127.0.0.1), and, in a folder that goes with it, the authority's
// certificate and a bundle of the system's trust store plus that authority, which a child start
// trusts through SSL_CERT_FILE as a user who trusts a private authority does.

#include <filesystem>
#include <memory>
#include <string>

#include "repository/platform/tls.h"
#include "tools/tls_fixtures/certificates.h"
#include "tools/tls_fixtures/tls_server.h"

namespace repository::bench {

class LocalAuthority {
 public:
  LocalAuthority();
  ~LocalAuthority();
  LocalAuthority(const LocalAuthority&) = delete;
  LocalAuthority& operator=(const LocalAuthority&) = delete;

  bool ready() const { return !directory_.empty() && trust_ != nullptr; }
  // What a loopback server presents.
  const fixtures::TlsServerOptions& serving() const { return serving_; }
  // The authority's certificate, and the system's bundle with it, as files.
  std::string certificateFile() const { return (directory_ / "authority.pem").string(); }
  std::string bundleFile() const { return (directory_ / "bundle.pem").string(); }
  // The system's trust and the authority, for downloads made in this process.
  const std::shared_ptr<const TlsTrust>& trust() const { return trust_; }
  // A scratch folder that goes with the authority.
  const std::filesystem::path& directory() const { return directory_; }

 private:
  fixtures::CertificateAuthority authority_{"Benchmark authority"};
  fixtures::TlsServerOptions serving_;
  std::shared_ptr<const TlsTrust> trust_;
  std::filesystem::path directory_;
};

}  // namespace repository::bench
