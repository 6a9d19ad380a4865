#include "tools/repository_check/binding_problems.h"

#include "tools/repository_check/nearest_name.h"

namespace repository::check {

std::string_view kindName(JsonKind kind) {
  switch (kind) {
    case JsonKind::Null:
      return "null";
    case JsonKind::String:
      return "a string";
    case JsonKind::Number:
      return "a number";
    case JsonKind::Boolean:
      return "a boolean";
    case JsonKind::Array:
      return "an array";
    case JsonKind::Object:
      return "an object";
  }
  return "a value";
}

void BindingProblems::unknownMember(TextView path, TextView name,
                                    std::span<const std::u16string_view> fields) {
  // A document repeats its mistakes mod after mod: the sentence of the last one is kept at hand.
  if (lastGuess_ == nullptr || lastFields_ != fields.data() || lastName_ != name) {
    auto [guess, fresh] = guesses_.try_emplace({fields.data(), Text(name)});
    if (fresh) {
      guess->second = inQuotes(name) + " is not a member the client knows, so it is ignored";
      if (const auto nearest = nearestName(name, fields))
        guess->second += "; did you mean " + inQuotes(*nearest) + "?";
      else
        guess->second += ".";
    }
    lastGuess_ = &guess->second;
    lastFields_ = fields.data();
    lastName_ = guess->first.second;
  }
  noticed_.add(Code::UnknownMember, document_, path, *lastGuess_,
               document_ == Document::Mods ? modOfPath(path) : -1);
}

void BindingProblems::wrongKind(TextView path, JsonKind kind) {
  noticed_.add(Code::WrongKind, document_, path,
               "It is " + std::string(kindName(kind)) +
                   ", a kind the client cannot read here, so it reads as empty or 0.",
               document_ == Document::Mods ? modOfPath(path) : -1);
}

void BindingProblems::modsOrdered(std::span<const std::uint32_t> documentPosition) {
  positions_.assign(documentPosition.begin(), documentPosition.end());
}

}  // namespace repository::check
