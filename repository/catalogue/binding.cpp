#include "repository/catalogue/binding.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <optional>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

namespace repository {

namespace {

// ---------------------------------------------------------------------------------------------
// The fields of each record, in declared order, with their member names.

// What the catalogue does with a field of a mod once the document is complete: addresses get
// their document's base in front, and the tag text is made from the tags.
enum class Completion : std::uint8_t { None, ModAddress, ThumbnailAddress, FileAddress, TagText };

template <class Record, class Member>
struct Field {
  std::u16string_view name;
  Member Record::*member;
  Completion completion = Completion::None;
};

template <class Record, class Member>
constexpr Field<Record, Member> field(std::u16string_view name, Member Record::*member,
                                      Completion completion = Completion::None) {
  return {name, member, completion};
}

template <class Record>
struct Schema;

template <>
struct Schema<repo_info> {
  static constexpr auto fields = std::make_tuple(
      field(u"name", &repo_info::name), field(u"guid", &repo_info::guid),
      field(u"description", &repo_info::description), field(u"maintainer", &repo_info::maintainer),
      field(u"url", &repo_info::url), field(u"info_url", &repo_info::info_url),
      field(u"changed", &repo_info::changed));
};

template <>
struct Schema<repo_link> {
  static constexpr auto fields =
      std::make_tuple(field(u"url", &repo_link::url), field(u"changed", &repo_link::changed),
                      field(u"age", &repo_link::age), field(u"enc", &repo_link::enc));
};

template <>
struct Schema<repo_main> {
  static constexpr auto fields =
      std::make_tuple(field(u"repository", &repo_main::repository),
                      field(u"locale", &repo_main::locale), field(u"mods", &repo_main::mods));
};

template <>
struct Schema<repo_mods> {
  static constexpr auto fields = std::make_tuple(
      field(u"repo_info", &repo_mods::repo_info), field(u"mod_base_url", &repo_mods::mod_base_url),
      field(u"file_base_url", &repo_mods::file_base_url),
      field(u"thumbnail_base_url", &repo_mods::thumbnail_base_url),
      field(u"mods", &repo_mods::mods));
};

template <>
struct Schema<mod> {
  static constexpr auto fields = std::make_tuple(
      field(u"mod_id", &mod::mod_id), field(u"name", &mod::name),
      field(u"author_id", &mod::author_id), field(u"author_name", &mod::author_name),
      field(u"thumbnail", &mod::thumbnail, Completion::ThumbnailAddress),
      field(u"views", &mod::views), field(u"downloads", &mod::downloads),
      field(u"likes", &mod::likes), field(u"created", &mod::created),
      field(u"changed", &mod::changed), field(u"tags", &mod::tags),
      field(u"tags_string", &mod::tags_string, Completion::TagText),
      field(u"version", &mod::version), field(u"state", &mod::state),
      field(u"url", &mod::url, Completion::ModAddress), field(u"files", &mod::files));
};

template <>
struct Schema<files> {
  static constexpr auto fields = std::make_tuple(
      field(u"file_id", &files::file_id), field(u"filename", &files::filename),
      field(u"downloads", &files::downloads), field(u"url", &files::url, Completion::FileAddress));
};

template <>
struct Schema<column> {
  static constexpr auto fields =
      std::make_tuple(field(u"name", &column::name), field(u"width", &column::width));
};

template <class Record>
constexpr std::size_t kFieldCount = std::tuple_size_v<decltype(Schema<Record>::fields)>;

// The field names of a record in a table of 64 slots under a hash of their length and two of their
// letters, chosen when the program is built so that no two names share a slot: a member name is
// found with one hash and one comparison.
template <class Record>
struct NameTable {
  static constexpr std::size_t kLongest = 31;
  static constexpr unsigned kSlots = 64;

  // The names as ASCII bytes, which every field name is.
  std::array<std::array<char, kLongest + 1>, kFieldCount<Record>> names{};
  std::array<std::uint8_t, kFieldCount<Record>> sizes{};
  std::array<std::int8_t, kSlots> slots{};
  unsigned lengthFactor = 0;
  unsigned letterFactor = 0;

  template <class Unit>
  constexpr unsigned slot(const Unit* name, std::size_t size) const {
    return (static_cast<unsigned>(size) * lengthFactor +
            static_cast<unsigned>(name[0]) * letterFactor + static_cast<unsigned>(name[size / 2])) %
           kSlots;
  }

  constexpr NameTable() {
    std::size_t i = 0;
    std::apply(
        [&](const auto&... f) {
          ((sizes[i] = static_cast<std::uint8_t>(f.name.size()),
            std::copy(f.name.begin(), f.name.end(), names[i].begin()), ++i),
           ...);
        },
        Schema<Record>::fields);
    for (lengthFactor = 1; lengthFactor < kSlots; ++lengthFactor) {
      for (letterFactor = 1; letterFactor < kSlots; ++letterFactor) {
        slots.fill(-1);
        bool clash = false;
        for (std::size_t f = 0; f < names.size() && !clash; ++f) {
          auto& entry = slots[slot(names[f].data(), sizes[f])];
          clash = entry >= 0;
          entry = static_cast<std::int8_t>(f);
        }
        if (!clash) return;
      }
    }
    throw "no hash without clashes";  // stops the build
  }
};

template <class Record>
constexpr NameTable<Record> kNames{};

template <class Record, class Unit>
int fieldIndex(const Unit* name, std::size_t size) {
  constexpr const NameTable<Record>& table = kNames<Record>;
  if (size == 0 || size > NameTable<Record>::kLongest) return -1;
  const int i = table.slots[table.slot(name, size)];
  if (i < 0 || table.sizes[static_cast<std::size_t>(i)] != size) return -1;
  const char* candidate = table.names[static_cast<std::size_t>(i)].data();
  if constexpr (sizeof(Unit) == 1) {
    // Most names are from four to a dozen letters: their first and last four bytes are two
    // comparisons, and only longer ones have a middle left to compare.
    if (size >= 4) {
      std::uint32_t a, b, c, d;
      std::memcpy(&a, name, 4);
      std::memcpy(&b, candidate, 4);
      std::memcpy(&c, name + size - 4, 4);
      std::memcpy(&d, candidate + size - 4, 4);
      if (a != b || c != d) return -1;
      for (std::size_t k = 4; k + 4 < size; ++k)
        if (name[k] != static_cast<unsigned char>(candidate[k])) return -1;
      return i;
    }
    for (std::size_t k = 0; k < size; ++k)
      if (name[k] != static_cast<unsigned char>(candidate[k])) return -1;
    return i;
  } else {
    for (std::size_t k = 0; k < size; ++k)
      if (name[k] != static_cast<unsigned char>(candidate[k])) return -1;
    return i;
  }
}

// ---------------------------------------------------------------------------------------------
// Scalar values as the binding sees them, from a document or from the parser.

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

std::int32_t int32Of(bool integral, std::int64_t integer, double real) {
  if (integral) return static_cast<std::int32_t>(static_cast<std::uint32_t>(integer));
  const double truncated = std::trunc(real);
  if (std::isnan(truncated)) return 0;
  if (truncated >= 2147483647.0) return std::numeric_limits<std::int32_t>::max();
  if (truncated <= -2147483648.0) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(truncated);
}

std::int32_t int32Of(const Scalar& value) {
  switch (value.kind) {
    case JsonKind::Number:
      return int32Of(value.integral, value.integer, value.real);
    case JsonKind::Boolean:
      return value.boolean ? 1 : 0;
    default:
      return 0;
  }
}

// ---------------------------------------------------------------------------------------------
// The binder: takes the events of one JSON value, in document order, and reads them into a
// record. It keeps the open containers on a stack of frames, so no depth of nesting reaches the
// call stack, and skips whole values that no field takes by counting brackets. What it does with
// each field of each record type is in a table made once from the field list, so an event costs
// one look into the table of the record being read.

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

  // The builder's side of the parser (see json_parser.h).
  void beginObject();
  void endObject();
  void beginArray();
  void endArray();
  void memberName(const unsigned char* ascii, std::size_t size) {
    if (skip_ > 0) return;
    Frame& frame = frames_.back();
    frame.field = frame.ops->findAscii(ascii, size);
    if (frame.field < 0 && observer_)
      unknownMember(fromLatin1({reinterpret_cast<const char*>(ascii), size}));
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
  static bool holds(const ModList&, JsonKind kind) { return kind == JsonKind::Array; }
  template <class Record>
  static bool holds(const Record&, JsonKind kind) {
    return kind == JsonKind::Object;
  }

  // The path of what is being read: each open record's member and each open list's element.
  // Made in pathBuffer_, which each call reuses: a document may repeat a mistake in every mod.
  Text& path();
  void unknownMember(TextView name);
  void wrongKind(JsonKind kind);
  // A list frame begins an element; with `wanted` the kind that its elements should be.
  void listElement(Frame& frame, JsonKind kind, JsonKind wanted) {
    ++frame.count;
    if (observer_ && kind != wanted) wrongKind(kind);
  }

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
  void open(ListRef<TextRef>& field, bool isObject);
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
    return value.ascii ? pool_->keepLatin1(value.ascii, value.asciiSize) : pool_->keep(value.text);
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
  Text pathBuffer_;
  bool rootSeen_ = false;
  bool rootIsObject_ = false;
  std::size_t skip_ = 0;  // brackets open in a value that no field takes
  std::vector<Frame> frames_;
  std::vector<TextRef> texts_;  // the elements of the text list being read
  std::vector<files> files_;    // the elements of the file list being read
  AddressBases bases_;          // as the mods being read use them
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
constexpr auto kFieldNames = std::apply(
    [](const auto&... f) { return std::array<std::u16string_view, sizeof...(f)>{f.name...}; },
    Schema<Record>::fields);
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
      observer_(observer) {}

Text& Binder::path() {
  Text& path = pathBuffer_;
  path.clear();
  for (const Frame& frame : frames_) {
    if (frame.kind != FrameKind::Record) {
      char16_t digits[12];
      std::uint32_t index = frame.count == 0 ? 0 : frame.count - 1;
      char16_t* start = std::end(digits);
      do {
        *--start = static_cast<char16_t>(u'0' + index % 10);
        index /= 10;
      } while (index != 0);
      path += u'[';
      path.append(start, std::end(digits));
      path += u']';
    } else if (frame.field >= 0 && &frame != &frames_.back()) {
      if (!path.empty()) path += u'.';
      path += frame.ops->names[static_cast<std::size_t>(frame.field)];
    }
  }
  return path;
}

void Binder::unknownMember(TextView name) {
  Text& where = path();
  if (!where.empty()) where += u'.';
  where += name;
  observer_->unknownMember(where, name, frames_.back().ops->names);
}

void Binder::wrongKind(JsonKind kind) {
  Text& where = path();
  const Frame& top = frames_.back();
  if (top.kind == FrameKind::Record && top.field >= 0) {
    if (!where.empty()) where += u'.';
    where += top.ops->names[static_cast<std::size_t>(top.field)];
  }
  observer_->wrongKind(where, kind);
}

template <class Record>
void Binder::push(Record& record) {
  frames_.push_back({FrameKind::Record, -1, &record, &kRecordOps<Record>});
}

const TextRef* Binder::base(Completion completion) const {
  switch (completion) {
    case Completion::ModAddress:
      return bases_.mod;
    case Completion::ThumbnailAddress:
      return bases_.thumbnail;
    case Completion::FileAddress:
      return bases_.file;
    default:
      return nullptr;
  }
}

void Binder::assign(TextRef& field, const Scalar& value, Completion completion) {
  if (complete_ && completion == Completion::TagText) return;  // made from the tags instead
  field = value.isString() ? keep(value) : TextRef();
}

void Binder::assign(Address& field, const Scalar& value, Completion completion) {
  if (!value.isString()) {
    field = {};
    return;
  }
  field = Address(complete_ ? base(completion) : nullptr, keep(value));
}

void Binder::complete(mod& m) {
  // A missing or non-string address is its base alone.
  if (!m.url.hasBase()) m.url = Address(bases_.mod, m.url.rest());
  if (!m.thumbnail.hasBase()) m.thumbnail = Address(bases_.thumbnail, m.thumbnail.rest());
  // One tag is its own text; several are joined into one new one.
  if (m.tags.size() == 1) {
    m.tags_string = m.tags[0];
    return;
  }
  m.tags_string = {};
  if (m.tags.empty()) return;
  std::size_t size = 2 * (m.tags.size() - 1);
  for (const TextRef& tag : m.tags)
    size += tag.size();
  auto [joined, units] = pool_->reserveText(size);
  for (std::size_t i = 0; i < m.tags.size(); ++i) {
    if (i > 0) {
      *units++ = u',';
      *units++ = u' ';
    }
    units = std::copy(m.tags[i].begin(), m.tags[i].end(), units);
  }
  m.tags_string = joined;
}

void Binder::open(ListRef<TextRef>& field, bool isObject) {
  field = {};
  if (isObject) {
    skip_ = 1;
    return;
  }
  texts_.clear();
  pushList(FrameKind::TextList, &field);
}

void Binder::open(ListRef<files>& field, bool isObject) {
  field = {};
  if (isObject) {
    skip_ = 1;
    return;
  }
  files_.clear();
  pushList(FrameKind::FileList, &field);
}

void Binder::open(ModList& field, bool isObject) {
  field.clear();
  if (isObject) {
    skip_ = 1;
    return;
  }
  if (complete_) {
    // The bases as the document has given them so far; a base given after the mods is put in
    // place when the document is complete.
    const auto& document = *static_cast<repo_mods*>(root_);
    bases_ = {pool_->make(pool_->keep(document.mod_base_url)),
              pool_->make(pool_->keep(document.thumbnail_base_url)),
              pool_->make(pool_->keep(document.file_base_url))};
  }
  pushList(FrameKind::ModList, &field);
}

void Binder::scalar(const Scalar& value) {
  if (skip_ > 0) return;
  if (frames_.empty()) {
    rootSeen_ = true;  // a root that is not an object leaves the record empty
    return;
  }
  Frame& frame = frames_.back();
  switch (frame.kind) {
    case FrameKind::Record:
      if (frame.field >= 0) frame.ops->scalar[frame.field](*this, frame.target, value);
      return;
    case FrameKind::TextList:
      listElement(frame, value.kind, JsonKind::String);
      texts_.push_back(value.isString() ? keep(value) : TextRef());
      return;
    case FrameKind::FileList:
      listElement(frame, value.kind, JsonKind::Object);
      files_.emplace_back();
      if (complete_) complete(files_.back());
      return;
    case FrameKind::ModList: {
      listElement(frame, value.kind, JsonKind::Object);
      mod& m = static_cast<ModList*>(frame.target)->emplace_back();
      if (complete_) complete(m);
      return;
    }
  }
}

void Binder::beginObject() {
  if (skip_ > 0) {
    ++skip_;
    return;
  }
  if (frames_.empty()) {
    if (rootSeen_) return;
    rootSeen_ = rootIsObject_ = true;
    frames_.push_back({FrameKind::Record, -1, root_, rootOps_});
    return;
  }
  Frame& frame = frames_.back();
  switch (frame.kind) {
    case FrameKind::Record:
      if (frame.field < 0)
        skip_ = 1;
      else
        frame.ops->container[frame.field](*this, frame.target, true);
      return;
    case FrameKind::TextList:
      listElement(frame, JsonKind::Object, JsonKind::String);
      texts_.emplace_back();
      skip_ = 1;
      return;
    case FrameKind::FileList:
      ++frame.count;
      push(files_.emplace_back());
      return;
    case FrameKind::ModList:
      ++frame.count;
      push(static_cast<ModList*>(frame.target)->emplace_back());
      return;
  }
}

void Binder::beginArray() {
  if (skip_ > 0) {
    ++skip_;
    return;
  }
  if (frames_.empty()) {
    rootSeen_ = true;
    skip_ = 1;
    return;
  }
  Frame& frame = frames_.back();
  switch (frame.kind) {
    case FrameKind::Record:
      if (frame.field < 0)
        skip_ = 1;
      else
        frame.ops->container[frame.field](*this, frame.target, false);
      return;
    case FrameKind::TextList:
      listElement(frame, JsonKind::Array, JsonKind::String);
      texts_.emplace_back();
      break;
    case FrameKind::FileList:
      listElement(frame, JsonKind::Array, JsonKind::Object);
      files_.emplace_back();
      if (complete_) complete(files_.back());
      break;
    case FrameKind::ModList: {
      listElement(frame, JsonKind::Array, JsonKind::Object);
      mod& m = static_cast<ModList*>(frame.target)->emplace_back();
      if (complete_) complete(m);
      break;
    }
  }
  skip_ = 1;
}

void Binder::endObject() {
  if (skip_ > 0) {
    --skip_;
    return;
  }
  const Frame frame = frames_.back();
  frames_.pop_back();
  frame.ops->end(*this, frame.target);
  if (frames_.empty() && complete_) finishDocument();
}

void Binder::endArray() {
  if (skip_ > 0) {
    --skip_;
    return;
  }
  const Frame frame = frames_.back();
  frames_.pop_back();
  if (frame.kind == FrameKind::TextList)
    *static_cast<ListRef<TextRef>*>(frame.target) = pool_->keepList<TextRef>(texts_);
  else if (frame.kind == FrameKind::FileList)
    *static_cast<ListRef<files>*>(frame.target) = pool_->keepList<files>(files_);
}

// Puts the mods in order of `changed`, largest first, keeping the document order of equal ones.
// Each mod moves once, straight to its place, after the order has been found on small keys.
void sortNewestFirst(ModList& mods, BindingObserver* observer) {
  const std::size_t n = mods.size();
  if (n > std::numeric_limits<std::uint32_t>::max()) return;
  const auto tell = [&](const std::vector<std::uint64_t>& order) {
    if (!observer) return;
    std::vector<std::uint32_t> position(n);
    for (std::size_t k = 0; k < n; ++k)
      position[k] = static_cast<std::uint32_t>(order[k] & 0xFFFFFFFFu);
    observer->modsOrdered(position);
  };
  // Key: the distance below the largest possible `changed` (so ascending keys are descending
  // times), then the document position, which makes every key unique and the order stable.
  std::vector<std::uint64_t> order(n);
  bool sorted = true;
  for (std::size_t i = 0; i < n; ++i) {
    const auto distance = static_cast<std::uint32_t>(
        std::int64_t{std::numeric_limits<std::int32_t>::max()} - mods[i].changed);
    order[i] = (std::uint64_t{distance} << 32) | i;
    sorted = sorted && (i == 0 || order[i - 1] < order[i]);
  }
  if (sorted) return tell(order);
  // Four passes over a byte of the 32-bit distance each, least significant first; each pass
  // keeps the order of equal bytes, so the positions stay in document order among equal times.
  std::vector<std::uint64_t> spare(n);
  for (int shift = 32; shift < 64; shift += 8) {
    std::array<std::size_t, 257> start{};
    for (const std::uint64_t key : order)
      ++start[((key >> shift) & 0xFF) + 1];
    if (start[((order[0] >> shift) & 0xFF) + 1] == n) continue;  // one byte value: no change
    for (std::size_t b = 1; b < start.size(); ++b)
      start[b] += start[b - 1];
    for (const std::uint64_t key : order)
      spare[start[(key >> shift) & 0xFF]++] = key;
    order.swap(spare);
  }
  tell(order);
  constexpr std::uint64_t kPosition = 0xFFFFFFFFu;
  for (std::size_t start = 0; start < n; ++start) {
    std::size_t from = order[start] & kPosition;
    if (from == start) continue;  // in its place already, or moved there
    const mod held = mods[start];
    std::size_t at = start;
    while (from != start) {
      mods[at] = mods[from];
      order[at] = at;
      at = from;
      from = order[at] & kPosition;
    }
    mods[at] = held;
    order[at] = at;
  }
}

// The whole document has been read: a base given after the mods takes the place of the one they
// were read with, and the mods are put in order, newest first.
void Binder::finishDocument() {
  auto& document = *static_cast<repo_mods*>(root_);
  const auto replace = [this](TextRef* base, const Text& final) {
    if (base && *base != final) *base = pool_->keep(final);
  };
  replace(bases_.mod, document.mod_base_url);
  replace(bases_.thumbnail, document.thumbnail_base_url);
  replace(bases_.file, document.file_base_url);
  sortNewestFirst(document.mods, observer_);
}

// Hands the events of a parsed value to a builder, in document order, as the parser would.
template <class Builder>
void replay(const JsonValue& root, Builder& builder) {
  struct Open {
    const JsonValue* value;
    std::size_t next;
  };
  std::vector<Open> open;
  const auto emit = [&](const JsonValue& value) {
    switch (value.kind()) {
      case JsonKind::Null:
        builder.null();
        break;
      case JsonKind::String:
        builder.string(value.string());
        break;
      case JsonKind::Number:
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
      if (top.next == members.size()) {
        open.pop_back();
        builder.endObject();
        continue;
      }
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

ModsDocumentRead readModsDocument(JsonReader& reader, FileBuffer& input, MemoryBudget& budget,
                                  repo_mods& into, BindingObserver* observer) {
  repo_mods document;
  document.pool = TextPool(&budget, reader.blocks());
  document.mods = ModList(&budget);
  Binder binder(document, &document.pool, true, observer);
  if (!reader.parseEvents(input, binder)) return ModsDocumentRead::DoesNotParse;
  if (!binder.rootIsObject()) return ModsDocumentRead::NotAnObject;
  document.pool.forgetBudget();
  document.mods.forgetBudget();
  into = std::move(document);
  return ModsDocumentRead::Read;
}

}  // namespace repository
