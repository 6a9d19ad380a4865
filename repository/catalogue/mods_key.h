#pragma once
// The key of encrypted mods documents: one AES-256 key for every repository, which must equal the
// key the repository servers encrypt with. It is a build setting (CMake cache variable MODS_KEY,
// 64 hexadecimal digits) held by the program as 32 raw bytes.

#include "repository/platform/aes.h"

namespace repository {

const AesKey& modsKey();

}  // namespace repository
