#pragma once
// The binder: takes the events of one JSON value, in document order, from the parser or from a
// walk over a parsed document, and reads them into a record. It keeps the open containers on a
// stack of frames, so no depth of nesting reaches the call stack, and skips whole values that no
// field takes by counting brackets. What it does with each field of each record type is in a
// table made once from the field list, so an event costs one look into the table of the record
// being read.

#include <array>
#include <cstdint>
#include <span>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "repository/catalogue/binding.h"
#include "repository/catalogue/record_schema.h"
#include "repository/catalogue/records.h"
#include "repository/platform/file_buffer.h"
#include "repository/platform/json.h"
#include "repository/platform/text_pool.h"

namespace repository::binding {

// A scalar value as the binding sees it, from a document or from the parser.
struct Scalar {
  JsonKind kind = JsonKind::Null;
  // Strings: plain ASCII bytes as they stand in the input, or decoded code units.
  const unsigned char* ascii = nullptr;
  std::size_t asciiSize = 0;
  TextView text;
  // Numbers and booleans.
  bool integral = false;
  std::int64_t integer = 0;
  double real = 0;
  bool boolean = false;

  bool isString() const { return kind == JsonKind::String; }
  std::size_t size() const { return ascii ? asciiSize : text.size(); }
};

// The signed 32-bit value of a number: integers modulo 2^32, doubles truncated toward zero
// (saturated outside the range); of a scalar: booleans 1 and 0 besides, everything else 0.
std::int32_t int32Of(bool integral, std::int64_t integer, double real);
std::int32_t int32Of(const Scalar& value);

// The bases that a mods document puts in front of its addresses: pooled texts that every address
// of the mods being read points at.
struct AddressBases {
  TextRef* mod = nullptr;
  TextRef* thumbnail = nullptr;
  TextRef* file = nullptr;
};

class Binder;

// What the binder does with the members of one record type.
struct RecordOps {
  std::span<const std::u16string_view> names;
  int (*findAscii)(const unsigned char* name, std::size_t size);
  int (*findText)(const char16_t* name, std::size_t size);
  // One entry per field: a scalar value of the member, and an object or array as its value.
  void (*const* scalar)(Binder&, void* record, const Scalar& value);
  void (*const* container)(Binder&, void* record, bool isObject);
  // The record is complete.
  void (*end)(Binder&, void* record);
};

class Binder {
 public:
  // Reads into `root`, whose texts and lists (if it has any) go to `pool`. With `complete`, mods
  // are completed as the catalogue keeps them (see readModsDocument); `root` is then a repo_mods.
  template <class Root>
  Binder(Root& root, TextPool* pool, bool complete, BindingObserver* observer = nullptr);

  bool rootIsObject() const { return rootIsObject_; }
  // The input whose bytes the parser hands over, so that long texts can give it back as they are
  // copied.
  void readingFrom(FileBuffer& input) { input_ = &input; }

  // The builder's side of the parser (see json_parser.h).
  void beginObject();
  void endObject();
  void beginArray();
  void endArray();
  void memberName(const unsigned char* ascii, std::size_t size) {
    if (skip_ > 0) return;
    Frame& frame = frames_.back();
    frame.field = frame.ops->findAscii(ascii, size);
    if (frame.field < 0 && observer_) {
      unknownName_.assign(ascii, ascii + size);
      unknownMember(unknownName_);
    }
  }
  void memberName(TextView name) {
    if (skip_ > 0) return;
    Frame& frame = frames_.back();
    frame.field = frame.ops->findText(name.data(), name.size());
    if (frame.field < 0 && observer_) unknownMember(name);
  }
  // The value of a member that no field takes, or inside such a value.
  bool skipsValue() const {
    return skip_ > 0 || (!frames_.empty() && frames_.back().kind == FrameKind::Record &&
                         frames_.back().field < 0);
  }
  void string(const unsigned char* ascii, std::size_t size) {
    Scalar value;
    value.kind = JsonKind::String;
    value.ascii = ascii;
    value.asciiSize = size;
    scalar(value);
  }
  void string(TextView text) {
    Scalar value;
    value.kind = JsonKind::String;
    value.text = text;
    scalar(value);
  }
  void integer(std::int64_t number) {
    Scalar value;
    value.kind = JsonKind::Number;
    value.integral = true;
    value.integer = number;
    scalar(value);
  }
  void real(double number) {
    Scalar value;
    value.kind = JsonKind::Number;
    value.real = number;
    scalar(value);
  }
  void boolean(bool truth) {
    Scalar value;
    value.kind = JsonKind::Boolean;
    value.boolean = truth;
    scalar(value);
  }
  void null() { scalar(Scalar{}); }

  // The entries of the record tables: field I of a Record gets a scalar, or opens a container.
  template <class Record, std::size_t I>
  static void scalarField(Binder& binder, void* record, const Scalar& value) {
    constexpr const auto& field = std::get<I>(Schema<Record>::fields);
    auto& member = static_cast<Record*>(record)->*(field.member);
    if (binder.observer_ && !holds(member, value.kind)) binder.wrongKind(value.kind);
    binder.assign(member, value, field.completion);
  }
  template <class Record, std::size_t I>
  static void containerField(Binder& binder, void* record, bool isObject) {
    constexpr const auto& field = std::get<I>(Schema<Record>::fields);
    auto& member = static_cast<Record*>(record)->*(field.member);
    const JsonKind kind = isObject ? JsonKind::Object : JsonKind::Array;
    if (binder.observer_ && !holds(member, kind)) binder.wrongKind(kind);
    binder.open(member, isObject);
  }
  template <class Record>
  static void recordEnd(Binder& binder, void* record) {
    if constexpr (std::is_same_v<Record, mod> || std::is_same_v<Record, files>) {
      if (binder.complete_) binder.complete(*static_cast<Record*>(record));
    }
  }

 private:
  enum class FrameKind : std::uint8_t { Record, TextList, FileList, ModList };
  struct Frame {
    FrameKind kind;
    int field;                // of a Record frame: the field of the member being read, -1 for none
    void* target;             // the record being read, or the list field being filled
    const RecordOps* ops;     // of a Record frame
    std::uint32_t count = 0;  // of a list frame: the elements begun so far
  };

  // Which kinds of value a field holds; any other is read as empty or 0.
  static bool holds(const Text&, JsonKind kind) { return kind == JsonKind::String; }
  static bool holds(const TextRef&, JsonKind kind) { return kind == JsonKind::String; }
  static bool holds(const Address&, JsonKind kind) { return kind == JsonKind::String; }
  static bool holds(const std::int32_t&, JsonKind kind) {
    return kind == JsonKind::Number || kind == JsonKind::Boolean;
  }
  template <class Element>
  static bool holds(const ListRef<Element>&, JsonKind kind) {
    return kind == JsonKind::Array;
  }
  static bool holds(const TagList&, JsonKind kind) { return kind == JsonKind::Array; }
  static bool holds(const ModList&, JsonKind kind) { return kind == JsonKind::Array; }
  template <class Record>
  static bool holds(const Record&, JsonKind kind) {
    return kind == JsonKind::Object;
  }

  // Where the binding is: the mod being read, and each open record's member and each open list's
  // element from there (from the root outside the mods), with `last` after them when given. Made
  // in steps_, which each call reuses: a document may repeat a mistake in every mod.
  MemberPath path(const MemberStep* last = nullptr);
  void unknownMember(TextView name);
  void wrongKind(JsonKind kind);
  // The list of the top frame begins an element of `kind`: a scalar (`value`), an object or an
  // array. One of the kind the list holds is read into it; any other is an empty element.
  void listElement(Frame& frame, JsonKind kind, const Scalar* value);

  void scalar(const Scalar& value);
  template <class Record>
  void push(Record& record);
  void pushList(FrameKind kind, void* field) { frames_.push_back({kind, -1, field, nullptr}); }

  // A scalar as the value of a field.
  void assign(Text& field, const Scalar& value, Completion) {
    if (!value.isString())
      field.clear();
    else if (value.ascii)
      field.assign(value.ascii, value.ascii + value.asciiSize);
    else
      field.assign(value.text);
  }
  void assign(TextRef& field, const Scalar& value, Completion completion);
  void assign(Address& field, const Scalar& value, Completion completion);
  void assign(std::int32_t& field, const Scalar& value, Completion) { field = int32Of(value); }
  template <class Element>
  void assign(ListRef<Element>& field, const Scalar&, Completion) {
    field = {};
  }
  void assign(TagList& field, const Scalar&, Completion) { field = {}; }
  void assign(ModList& field, const Scalar&, Completion) { field.clear(); }
  template <class Record>
  requires std::is_class_v<decltype(Schema<Record>::fields)>
  void assign(Record& field, const Scalar&, Completion) { field = Record{}; }

  // An object or an array as the value of a field: read into it, or skipped whole.
  void open(Text& field, bool) {
    field.clear();
    skip_ = 1;
  }
  void open(TextRef& field, bool) {
    field = {};
    skip_ = 1;
  }
  void open(Address& field, bool) {
    field = {};
    skip_ = 1;
  }
  void open(std::int32_t& field, bool) {
    field = 0;
    skip_ = 1;
  }
  void open(TagList& field, bool isObject);
  void open(ListRef<files>& field, bool isObject);
  void open(ModList& field, bool isObject);
  template <class Record>
  requires std::is_class_v<decltype(Schema<Record>::fields)>
  void open(Record& field, bool isObject) {
    field = Record{};
    if (isObject)
      push(field);
    else
      skip_ = 1;
  }

  TextRef keep(const Scalar& value) {
    if (!value.ascii) return pool_->keep(value.text);
    if (!isLong(value)) return pool_->keepLatin1(value.ascii, value.asciiSize);
    const auto [text, bytes] = pool_->reserveLatin1(value.asciiSize);
    copyLong(value, [out = bytes](Latin1View piece, std::size_t done) {
      std::copy(piece.begin(), piece.end(), out + done);
    });
    return text;
  }
  // The next element of the tag list being read.
  void addTag(const Scalar& value);
  // A text long enough to matter is copied a few megabytes at a time, and the input it came from
  // is given back behind each piece, so that the input and its copy are not held whole at once.
  static constexpr std::size_t kLongText = 4 << 20;
  bool isLong(const Scalar& value) const {
    return value.ascii && input_ && value.asciiSize >= kLongText;
  }
  template <class Put>
  void copyLong(const Scalar& value, Put&& put) {
    const unsigned char* const begin = input_->bytes().data();
    for (std::size_t done = 0; done < value.asciiSize;) {
      const std::size_t piece = std::min(value.asciiSize - done, kLongText);
      put(Latin1View(value.ascii + done, piece), done);
      done += piece;
      input_->releaseBefore(static_cast<std::size_t>(value.ascii + done - begin));
    }
  }
  const TextRef* base(Completion completion) const;
  // The mod's or file's fields that the catalogue fills in once it is read.
  void complete(mod& m);
  void complete(files& file) {
    if (!file.url.hasBase()) file.url = Address(bases_.file, file.url.rest());
  }
  void finishDocument();

  void* root_;
  const RecordOps* rootOps_;
  TextPool* pool_;
  bool complete_;
  BindingObserver* observer_;
  FileBuffer* input_ = nullptr;
  std::vector<MemberStep> steps_;
  Text unknownName_;
  bool rootSeen_ = false;
  bool rootIsObject_ = false;
  std::size_t skip_ = 0;  // brackets open in a value that no field takes
  std::vector<Frame> frames_;
  TagListBuilder tags_;       // the tag list being read
  std::vector<files> files_;  // the elements of the file list being read
  AddressBases bases_;        // as the mods being read use them
};

// The tables of each record type.

template <class Record, std::size_t... I>
constexpr auto scalarTable(std::index_sequence<I...>) {
  return std::array<void (*)(Binder&, void*, const Scalar&), sizeof...(I)>{
      &Binder::scalarField<Record, I>...};
}
template <class Record, std::size_t... I>
constexpr auto containerTable(std::index_sequence<I...>) {
  return std::array<void (*)(Binder&, void*, bool), sizeof...(I)>{
      &Binder::containerField<Record, I>...};
}
template <class Record>
constexpr auto kScalarTable = scalarTable<Record>(std::make_index_sequence<kFieldCount<Record>>());
template <class Record>
constexpr auto kContainerTable =
    containerTable<Record>(std::make_index_sequence<kFieldCount<Record>>());
template <class Record>
constexpr RecordOps kRecordOps = {
    kFieldNames<Record>,         &fieldIndex<Record, unsigned char>, &fieldIndex<Record, char16_t>,
    kScalarTable<Record>.data(), kContainerTable<Record>.data(),     &Binder::recordEnd<Record>};

template <class Root>
Binder::Binder(Root& root, TextPool* pool, bool complete, BindingObserver* observer)
    : root_(&root),
      rootOps_(&kRecordOps<Root>),
      pool_(pool),
      complete_(complete),
      observer_(observer),
      tags_(pool ? pool->budget() : nullptr) {}

template <class Record>
void Binder::push(Record& record) {
  frames_.push_back({FrameKind::Record, -1, &record, &kRecordOps<Record>});
}

}  // namespace repository::binding
