#pragma once
// The tests' own certificate authority: a root and an intermediate under it, made once per test
// process, with the servers it vouches for and the client options that trust it. The program never
// trusts it; only options made here do.

#include <string>
#include <vector>

#include "repository/platform/http.h"
#include "tests/support/scripted_server.h"
#include "tools/tls_fixtures/certificates.h"

namespace repository::tests {

class TestPki {
 public:
  TestPki();

  const fixtures::CertificateAuthority& root() const { return root_; }
  const fixtures::CertificateAuthority& intermediate() const { return intermediate_; }

  // A server with a good chain (leaf and intermediate) for 127.0.0.1 and localhost.
  TlsServing goodServer() const;
  // A server that presents `credentials`.
  static TlsServing serverWith(fixtures::Credentials credentials);

  // `options` trusting the root besides the system's trust store.
  HttpOptions trusting(HttpOptions options) const;

 private:
  fixtures::CertificateAuthority root_;
  fixtures::CertificateAuthority intermediate_;
  std::shared_ptr<const TlsTrust> trust_;
  fixtures::Credentials good_;
};

const TestPki& testPki();

}  // namespace repository::tests
