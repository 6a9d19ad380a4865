#include "repository/platform/json_reader.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <new>
#include <string>
#include <vector>

namespace repository {

namespace {

// Builds a document: values go straight into their place, the root or the entry of their
// container that waits on the pending stack, and a closed container moves its entries into the
// arena. (Composing a value elsewhere and copying it costs a store-forwarding stall per value.)
class DocumentBuilder {
 public:
  explicit DocumentBuilder(Arena& arena) : arena_(arena) {}

  JsonValue root() const { return root_; }

  void beginObject() { open(true); }
  void beginArray() { open(false); }
  void endObject() { close(); }
  void endArray() { close(); }

  void memberName(const unsigned char* ascii, std::size_t size) {
    pending_.emplace_back();
    JsonMember& member = pending_.back();
    // Member names repeat in every element of an array of records: short ones are stored once
    // per document, found again through a direct-mapped cache.
    constexpr std::size_t kLongestCached = 32;
    if (size == 0 || size > kLongestCached) {
      setText(member.nameText, member.nameSize, ascii, size);
      return;
    }
    // Length and three of its letters tell the names of a document apart well enough; hashing
    // every letter of every name cost more than the cache saved.
    const unsigned slot = (static_cast<unsigned>(size) * 37u + ascii[0] * 11u +
                           ascii[size / 2] * 5u + ascii[size - 1]) &
                          255u;
    CachedName& cached = names_[slot];
    if (cached.size != size || !std::equal(ascii, ascii + size, cached.text))
      setText(cached.text, cached.size, ascii, size);
    member.nameText = cached.text;
    member.nameSize = cached.size;
  }
  void memberName(TextView name) {
    pending_.emplace_back();
    setText(pending_.back().nameText, pending_.back().nameSize, name.data(), name.size());
  }

  void string(const unsigned char* ascii, std::size_t size) {
    const char16_t* text;
    std::uint32_t length;
    setText(text, length, ascii, size);
    place() = JsonValue::string(text, length);
  }
  void string(TextView text) {
    const char16_t* copy;
    std::uint32_t length;
    setText(copy, length, text.data(), text.size());
    place() = JsonValue::string(copy, length);
  }
  void integer(std::int64_t value) { place() = JsonValue::integer(value); }
  void real(double value) { place() = JsonValue::real(value); }
  void boolean(bool value) { place() = JsonValue::boolean(value); }
  void null() { place() = JsonValue::null(); }

 private:
  struct Frame {
    bool isObject;
    std::size_t start;  // first pending entry of this container
  };
  struct CachedName {
    const char16_t* text = nullptr;
    std::uint32_t size = 0;
  };

  // Where the next value goes: the root, the member just named, or a new array element.
  JsonValue& place() {
    if (frames_.empty()) return root_;
    if (!frames_.back().isObject) pending_.emplace_back();
    return pending_.back().value;
  }

  void open(bool isObject) {
    place();  // the container's own entry in its parent, filled when it closes
    frames_.push_back({isObject, pending_.size()});
  }

  void close() {
    const Frame frame = frames_.back();
    frames_.pop_back();
    const std::size_t count = pending_.size() - frame.start;
    if (count > std::numeric_limits<std::uint32_t>::max()) throw std::bad_alloc();
    const auto size = static_cast<std::uint32_t>(count);
    const JsonMember* entries = pending_.data() + frame.start;
    JsonValue value;
    if (frame.isObject) {
      JsonMember* members = size ? arena_.allocateArray<JsonMember>(size) : nullptr;
      if (size) std::memcpy(members, entries, size * sizeof(JsonMember));
      value = JsonValue::object(members, size);
    } else {
      JsonValue* elements = size ? arena_.allocateArray<JsonValue>(size) : nullptr;
      for (std::uint32_t i = 0; i < size; ++i)
        elements[i] = entries[i].value;
      value = JsonValue::array(elements, size);
    }
    pending_.resize(frame.start);
    (frames_.empty() ? root_ : pending_.back().value) = value;
  }

  // Copies (widening ASCII) `size` units into the arena.
  template <class Unit>
  void setText(const char16_t*& text, std::uint32_t& length, const Unit* units, std::size_t size) {
    if (size > std::numeric_limits<std::uint32_t>::max()) throw std::bad_alloc();
    length = static_cast<std::uint32_t>(size);
    if (size == 0) {
      text = nullptr;
      return;
    }
    char16_t* copy = arena_.allocateArray<char16_t>(size);
    for (std::size_t i = 0; i < size; ++i)
      copy[i] = units[i];
    text = copy;
  }

  Arena& arena_;
  JsonValue root_;
  std::vector<Frame> frames_;
  std::vector<JsonMember> pending_;  // elements and members of the open containers
  std::array<CachedName, 256> names_{};
};

}  // namespace

JsonReader::Limits JsonReader::Limits::defaults() {
  return {REPOSITORY_MAX_DOCUMENT_BYTES, REPOSITORY_DOCUMENT_MEMORY_BUDGET};
}

// Released documents leave their blocks for the next ones, up to this much memory.
constexpr std::size_t kKeptBlockBytes = std::size_t{256} << 20;

JsonReader::JsonReader(Limits limits)
    : limits_(limits), blocks_(std::make_shared<ArenaBlocks>(kKeptBlockBytes)) {}

bool JsonReader::readInput(TextView path, FileBuffer& input, MemoryBudget& budget) {
  switch (input.read(path, limits_.maxFileBytes, &budget)) {
    case FileBuffer::Status::Read:
      return true;
    case FileBuffer::Status::CannotOpen:
      error_ = JsonError::CannotOpen;
      return false;
    case FileBuffer::Status::TooLarge:
      break;
  }
  error_ = JsonError::OutOfMemory;
  return false;
}

bool JsonReader::countInput(std::span<const std::uint8_t> bytes, MemoryBudget& budget) {
  error_ = JsonError::None;
  errorOffset_ = 0;
  try {
    if (bytes.size() > limits_.maxFileBytes) throw std::bad_alloc();
    budget.take(FileBuffer::mappedSize(bytes.size()));
    return true;
  } catch (const std::bad_alloc&) {
    error_ = JsonError::OutOfMemory;
    return false;
  }
}

std::optional<JsonDocument> JsonReader::readJsonInput(std::span<const std::uint8_t> bytes) {
  MemoryBudget budget(limits_.memoryBudget);
  if (!countInput(bytes, budget)) return std::nullopt;
  return document(nullptr, bytes, budget);
}

std::optional<JsonDocument> JsonReader::document(FileBuffer* input,
                                                 std::span<const std::uint8_t> bytes,
                                                 MemoryBudget& budget) {
  std::optional<JsonDocument> result;
  {
    Arena arena(&budget, blocks_);
    DocumentBuilder builder(arena);
    const bool parsed = input ? parseEvents(*input, builder) : parseEvents(bytes, builder);
    if (!parsed) return std::nullopt;
    arena.forgetBudget();
    result.emplace(std::move(arena), builder.root());
  }
  return result;
}

std::optional<JsonDocument> JsonReader::readJsonFile(TextView path) {
  MemoryBudget budget(limits_.memoryBudget);
  FileBuffer input;
  if (!readInput(path, input, budget)) return std::nullopt;
  return document(&input, {}, budget);
}

std::optional<JsonDocument> JsonReader::readJsonText(TextView text) {
  // Each code unit encoded on its own decodes back to exactly that unit, lone surrogates too,
  // and U+0000 becomes the zero byte that ends the input.
  MemoryBudget budget(limits_.memoryBudget);
  std::string bytes;
  try {
    bytes = toUtf8PerUnit(text);
  } catch (const std::bad_alloc&) {
    error_ = JsonError::OutOfMemory;
    return std::nullopt;
  }
  return document(nullptr,
                  std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()),
                  budget);
}

std::optional<JsonDocument> JsonReader::readJsonBuffer(const void* data, std::int64_t size) {
  if (data == nullptr || size < 0) return std::nullopt;
  MemoryBudget budget(limits_.memoryBudget);
  return document(nullptr,
                  std::span(static_cast<const std::uint8_t*>(data), static_cast<std::size_t>(size)),
                  budget);
}

}  // namespace repository
