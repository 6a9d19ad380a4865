#include "tests/support/test_pki.h"

namespace repository::tests {

// Members are built in declaration order, which this chain needs: intermediate_ comes from root_,
// and good_ from intermediate_.
TestPki::TestPki()
    : root_("Repository Test root"),
      intermediate_(root_.intermediate("Repository Test intermediate")),
      trust_(TlsTrust::systemAnd(root_.certificate())),
      good_(intermediate_.issue({"127.0.0.1", "localhost"})) {}

TlsServing TestPki::goodServer() const {
  return serverWith(good_);
}

TlsServing TestPki::serverWith(fixtures::Credentials credentials) {
  TlsServing serving;
  serving.options.credentials = std::move(credentials);
  return serving;
}

HttpOptions TestPki::trusting(HttpOptions options) const {
  options.trust = trust_;
  return options;
}

// The function-local static is built on the first call, so the keys and certificates are made once
// and shared by every test.
const TestPki& testPki() {
  static const TestPki pki;
  return pki;
}

}  // namespace repository::tests
