#pragma once
// The URL digest that names cache files: MD5 (through OpenSSL's libcrypto) over the URL's UTF-16LE
// code units, written as 32 lower-case hexadecimal digits. The URL is taken exactly as given, so
// texts that differ in any code unit have different digests.

#include "repository/platform/text.h"

namespace repository {

Text urlDigest(TextView url);

}  // namespace repository
