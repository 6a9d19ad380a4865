#pragma once
// What the binding ignores while it reads a document as the client reads it, as problems: members
// that no field takes (with the known name they were probably meant to be) and members or list
// elements of a kind that their field cannot hold. The problems are held back until the caller
// knows that the read succeeded: of a document the client rejects, the binding's view counts for
// nothing.

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "repository/catalogue/binding.h"
#include "tools/repository_check/findings.h"

namespace repository::check {

class BindingProblems final : public BindingObserver {
 public:
  explicit BindingProblems(Document document) : document_(document) {}

  void unknownMember(const MemberPath& member,
                     std::span<const std::u16string_view> fields) override;
  void wrongKind(const MemberPath& member, JsonKind kind) override;
  void modsOrdered(std::span<const std::uint32_t> documentPosition) override;

  // The problems noticed so far, to be handed over.
  Problems& noticed() { return noticed_; }
  // Of each mod in the order the client keeps them, its position in the document.
  std::vector<std::uint32_t>& positions() { return positions_; }

 private:
  // The binding's path as the problems keep it, made in buffers that each call reuses.
  std::span<const Step> steps(const MemberPath& member);
  void add(Code code, const MemberPath& member, std::string_view message);

  Document document_;
  Problems noticed_;
  std::vector<std::uint32_t> positions_;
  std::vector<Step> steps_;
  std::string names_;
  // The guess for each unknown name met, by the field list it was met in: a document repeats
  // its mistakes in every mod.
  std::map<std::pair<const void*, Text>, std::string> guesses_;
  const std::string* lastGuess_ = nullptr;
  const void* lastFields_ = nullptr;
  TextView lastName_;
};

// "a string", "an object", ...
std::string_view kindName(JsonKind kind);

}  // namespace repository::check
