/*
 * Turns the binding's callbacks into problems of one document: a member no field takes gets a
 * sentence that may name the field it was likely meant to be, a value of the wrong kind gets a
 * sentence saying what it is, and the mods' order is copied. Before a problem is added, its path
 * is rebuilt as UTF-8 steps in buffers that every call reuses. The sentences for unknown names are
 * kept per field list and name, and the last one used is checked before the map.
 */
#include "tools/repository_check/binding_problems.h"

#include <algorithm>

#include "tools/repository_check/nearest_name.h"
#include "tools/repository_check/wording.h"

namespace repository::check {

// The article is part of the text, so the result fits into a sentence; a value outside the listed
// cases reads "a value".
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

// The span and the views in it point into steps_ and names_, so they stay valid only until the
// next call clears both; an index step carries no name.
std::span<const Step> BindingProblems::steps(const MemberPath& member) {
  // Room for every name at three bytes a unit, the most UTF-8 takes for one, so that the names
  // can be pointed at as they are added.
  std::size_t units = 0;
  for (const MemberStep& step : member.steps)
    units += step.name.size();
  names_.clear();
  names_.reserve(3 * units);
  steps_.clear();
  for (const MemberStep& step : member.steps) {
    if (step.isIndex) {
      steps_.push_back({{}, step.index, true});
      continue;
    }
    const std::size_t start = names_.size();
    // For pure ASCII, each unit is copied as one byte; anything else goes through the conversion
    // to valid UTF-8.
    if (std::all_of(step.name.begin(), step.name.end(), [](char16_t unit) { return unit < 0x80; }))
      names_.append(step.name.begin(), step.name.end());
    else
      names_ += toValidUtf8(step.name);
    steps_.push_back({std::string_view(names_).substr(start), 0, false});
  }
  return steps_;
}

void BindingProblems::add(Code code, const MemberPath& member, std::string_view message) {
  // A path outside any mod is passed on as -1.
  noticed_.add(code, document_, member.mod == MemberPath::kNoMod ? -1 : std::int64_t{member.mod},
               steps(member), message);
}

void BindingProblems::unknownMember(const MemberPath& member,
                                    std::span<const std::u16string_view> fields) {
  // The last step is the unknown member itself.
  const TextView name = member.steps.back().name;
  // A document repeats its mistakes mod after mod: the sentence of the last one is kept at hand.
  if (lastGuess_ == nullptr || lastFields_ != fields.data() || lastName_ != name) {
    // The key pairs the field list's address with an owned copy of the name; lastName_ then views
    // the map's copy, which stays where it is because std::map nodes do not move.
    auto [guess, fresh] = guesses_.try_emplace({fields.data(), Text(name)});
    if (fresh) {
      // A name close to one of the fields ends with a "did you mean" that names it; any other ends
      // with a full stop.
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
  add(Code::UnknownMember, member, *lastGuess_);
}

void BindingProblems::wrongKind(const MemberPath& member, JsonKind kind) {
  add(Code::WrongKind, member,
      "It is " + std::string(kindName(kind)) +
          ", a kind the client cannot read here, so it reads as empty or 0.");
}

void BindingProblems::modsOrdered(std::span<const std::uint32_t> documentPosition) {
  // Each call replaces the positions kept before.
  positions_.assign(documentPosition.begin(), documentPosition.end());
}

}  // namespace repository::check
