#pragma once
// The module's texts and Qt's strings hold the same UTF-16 code units, so they convert unit for
// unit, lone surrogates included.

#include <QString>

#include "repository/platform/text.h"

namespace repository {

inline QString toQString(TextView text) {
  return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

inline Text fromQString(const QString& text) {
  return Text(reinterpret_cast<const char16_t*>(text.utf16()),
              static_cast<std::size_t>(text.size()));
}

}  // namespace repository
