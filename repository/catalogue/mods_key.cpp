#include "repository/catalogue/mods_key.h"

namespace repository {

const AesKey& modsKey() {
  // The build checks that REPOSITORY_MODS_KEY is 64 hexadecimal digits.
  static const AesKey key = *parseAesKey(REPOSITORY_MODS_KEY);
  return key;
}

}  // namespace repository
