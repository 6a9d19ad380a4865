#pragma once
// Why the JSON reader did not read a document: a code that the parser and the reader hand
// around, and the one table of the texts that the log shows for each, which the catalogue's log
// lines carry exactly as they stand here.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace repository {

enum class JsonError : std::uint8_t {
  None,
  OutOfMemory,
  EndOfInput,
  UnexpectedCharacter,
  InvalidNumber,
  InvalidEscape,
  ColonExpected,
  NameExpected,
  CannotOpen,
  Count,  // not an error: how many there are
};

namespace json {

struct ErrorText {
  JsonError code;
  std::u16string_view text;
};

inline constexpr std::array<ErrorText, static_cast<std::size_t>(JsonError::Count)> kErrorTexts = {{
    {JsonError::None, u""},
    {JsonError::OutOfMemory, u"Out of memory"},
    {JsonError::EndOfInput, u"Unexpected end of input"},
    {JsonError::UnexpectedCharacter, u"Unexpected character"},
    {JsonError::InvalidNumber, u"Invalid numeric value"},
    {JsonError::InvalidEscape, u"Invalid escape sequence"},
    {JsonError::ColonExpected, u"Expected a ':' character"},
    {JsonError::NameExpected, u"A member name (string) is expected"},
    {JsonError::CannotOpen, u"Cannot open file"},
}};

// Every code has its text at the code's own place: a code added without one leaves an entry of
// the table empty, which stops the build.
constexpr bool errorTextsInOrder() {
  for (std::size_t i = 0; i < kErrorTexts.size(); ++i)
    if (static_cast<std::size_t>(kErrorTexts[i].code) != i ||
        (i > 0 && kErrorTexts[i].text.empty()))
      return false;
  return true;
}
static_assert(errorTextsInOrder(),
              "kErrorTexts must give every JsonError a text, in declared order");

}  // namespace json

// The text of an error as the log shows it; empty for None.
constexpr std::u16string_view jsonErrorText(JsonError error) {
  return json::kErrorTexts[static_cast<std::size_t>(error)].text;
}

}  // namespace repository
