/*
 * Turns JSON into records by replaying a parsed value tree as the same builder calls a streaming
 * parser makes, so one Binder serves both sources. replay walks the tree without recursion,
 * keeping a stack of open arrays and objects with the position of each one's next child. Each
 * readRecord resets its record and binds it with no pool unless one is given. The streaming
 * readMods builds into a fresh document whose pool and mod list are counted against the budget,
 * and moves it into `into` only after a parse whose root is an object.
 */
#include "repository/catalogue/binding.h"

#include <type_traits>
#include <vector>

#include "repository/catalogue/binder.h"

namespace repository {

namespace {

using binding::Binder;
using binding::int32Of;

template <json::Builder Builder>
void replay(const JsonValue& root, Builder& builder) {
  // An array or object that has been begun, and the index of its next child to emit.
  struct Open {
    const JsonValue* value;
    std::size_t next;
  };
  std::vector<Open> open;
  // A scalar is written whole; a container is only begun and pushed, so its children come from the
  // loop below and nesting depth is bounded by memory, not the call stack.
  const auto emit = [&](const JsonValue& value) {
    switch (value.kind()) {
      case JsonKind::Null:
        builder.null();
        break;
      case JsonKind::String:
        builder.string(value.string());
        break;
      case JsonKind::Number:
        // Integers stay integers, so a large one is not rounded through a double.
        if (value.isInteger())
          builder.integer(value.integer());
        else
          builder.real(value.real());
        break;
      case JsonKind::Boolean:
        builder.boolean(value.boolean());
        break;
      case JsonKind::Array:
        builder.beginArray();
        open.push_back({&value, 0});
        break;
      case JsonKind::Object:
        builder.beginObject();
        open.push_back({&value, 0});
        break;
    }
  };
  emit(root);
  while (!open.empty()) {
    Open& top = open.back();
    if (top.value->isObject()) {
      const auto members = top.value->members();
      // Example: an object with two members emits index 0, then 1; at next == 2 it is popped and
      // closed.
      if (top.next == members.size()) {
        open.pop_back();
        builder.endObject();
        continue;
      }
      // The index is advanced before emit, because emit's push_back may reallocate `open` and
      // leave `top` dangling.
      const JsonMember& member = members[top.next++];
      builder.memberName(member.name());
      emit(member.value);
    } else {
      const auto elements = top.value->elements();
      if (top.next == elements.size()) {
        open.pop_back();
        builder.endArray();
        continue;
      }
      emit(elements[top.next++]);
    }
  }
}

template <class Record>
void read(const JsonValue& value, Record& record, TextPool* pool) {
  // Reset first, so a missing member leaves its field empty and a re-read replaces rather than
  // extends.
  record = Record{};
  Binder binder(record, pool, false);
  replay(value, binder);
}

}  // namespace

void readRecord(const JsonValue& value, repo_info& record) {
  read(value, record, nullptr);
}
void readRecord(const JsonValue& value, repo_link& record) {
  read(value, record, nullptr);
}
void readRecord(const JsonValue& value, repo_main& record) {
  read(value, record, nullptr);
}
void readRecord(const JsonValue& value, repo_main& record, BindingObserver& observer) {
  record = repo_main{};
  Binder binder(record, nullptr, false, &observer);
  replay(value, binder);
}
void readRecord(const JsonValue& value, column& record) {
  read(value, record, nullptr);
}
void readRecord(const JsonValue& value, repo_mods& record) {
  // Reset before the binder takes the address of record.pool, so texts go into the fresh pool.
  record = repo_mods{};
  Binder binder(record, &record.pool, false);
  replay(value, binder);
}
void readRecord(const JsonValue& value, mod& record, TextPool& pool) {
  read(value, record, &pool);
}
void readRecord(const JsonValue& value, files& record, TextPool& pool) {
  read(value, record, &pool);
}

std::int32_t toInt32(const JsonValue& value) {
  switch (value.kind()) {
    case JsonKind::Number:
      // int32Of receives both readings of the number and picks by isInteger.
      return int32Of(value.isInteger(), value.integer(), value.real());
    case JsonKind::Boolean:
      return value.boolean() ? 1 : 0;
    default:
      return 0;
  }
}

repo_mods readModsDocument(const JsonValue& root) {
  repo_mods document;
  Binder binder(document, &document.pool, true);
  replay(root, binder);
  return document;
}

namespace {

template <class Input>
ModsDocumentRead readMods(JsonReader& reader, Input& input, MemoryBudget& budget, repo_mods& into,
                          BindingObserver* observer) {
  repo_mods document;
  document.pool = TextPool(&budget, reader.blocks());
  document.mods = ModList(&budget);
  Binder binder(document, &document.pool, true, observer);
  if constexpr (std::is_same_v<Input, FileBuffer>) binder.readingFrom(input);
  // On a parse failure `into` is left untouched.
  if (!reader.parseEvents(input, binder)) return ModsDocumentRead::DoesNotParse;
  if (!binder.rootIsObject()) return ModsDocumentRead::NotAnObject;
  // The budget is detached before the document leaves; in ModsLoader::read the budget is a local
  // that ends first.
  document.pool.forgetBudget();
  document.mods.forgetBudget();
  // Reached only after both checks, so `into` is replaced only by a complete document.
  into = std::move(document);
  return ModsDocumentRead::Read;
}

}  // namespace

ModsDocumentRead readModsDocument(JsonReader& reader, FileBuffer& input, MemoryBudget& budget,
                                  repo_mods& into, BindingObserver* observer) {
  return readMods(reader, input, budget, into, observer);
}

ModsDocumentRead readModsDocument(JsonReader& reader, std::span<const std::uint8_t> input,
                                  MemoryBudget& budget, repo_mods& into,
                                  BindingObserver* observer) {
  return readMods(reader, input, budget, into, observer);
}

}  // namespace repository
