#pragma once
// The order in which the catalogue keeps a document's mods: by `changed`, largest first, equal
// ones in document order.

#include "repository/catalogue/binding.h"
#include "repository/catalogue/records.h"

namespace repository {

// Puts the mods in that order, telling `observer` (when there is one) where each came from.
void sortNewestFirst(ModList& mods, BindingObserver* observer);

}  // namespace repository
