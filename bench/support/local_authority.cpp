#include "bench/support/local_authority.h"

#include <stdlib.h>

#include "repository/platform/files.h"

namespace repository::bench {

LocalAuthority::LocalAuthority() {
  std::string pattern = std::filesystem::temp_directory_path() / "bench-authority-XXXXXX";
  // If mkdtemp fails, directory_ stays empty, so ready() is false and the destructor removes
  // nothing.
  if (::mkdtemp(pattern.data()) == nullptr) return;
  directory_ = pattern;
  const std::string pem = authority_.certificate();
  const auto system = readFile(u"/etc/ssl/certs/ca-certificates.crt", kAnyFileSize);
  replaceFile(fromUtf8(certificateFile()), pem);
  // Without a readable system bundle, the bundle holds the authority's certificate alone.
  replaceFile(fromUtf8(bundleFile()), system.value_or("") + pem);
  serving_.credentials = authority_.issue({"127.0.0.1"});
  trust_ = TlsTrust::systemAnd(pem);
}

LocalAuthority::~LocalAuthority() {
  if (!directory_.empty()) std::filesystem::remove_all(directory_);
}

}  // namespace repository::bench
