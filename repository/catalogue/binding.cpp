#include "repository/catalogue/binding.h"

#include <algorithm>
#include <array>
#include <cmath>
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

// The field names of a record, and a table of them by length, so that a member name is found by
// its length, its first letter and one comparison instead of a chain of comparisons.
template <class Record>
struct NameTable {
  static constexpr std::size_t kLongest = 31;
  static constexpr std::size_t kPerLength = 4;

  std::array<std::u16string_view, kFieldCount<Record>> names{};
  std::array<std::array<std::int8_t, kPerLength>, kLongest + 1> byLength{};

  constexpr NameTable() {
    std::apply([this](const auto&... f) { names = {f.name...}; }, Schema<Record>::fields);
    for (auto& candidates : byLength)
      candidates.fill(-1);
    for (std::size_t i = 0; i < names.size(); ++i) {
      auto& candidates = byLength[names[i].size()];
      std::size_t k = 0;
      while (candidates[k] >= 0)
        ++k;
      candidates[k] = static_cast<std::int8_t>(i);
    }
  }
};

template <class Record>
constexpr NameTable<Record> kNames{};

template <class Record, class Unit>
int fieldIndex(const Unit* name, std::size_t size) {
  if (size == 0 || size > NameTable<Record>::kLongest) return -1;
  for (const std::int8_t i : kNames<Record>.byLength[size]) {
    if (i < 0) return -1;
    const std::u16string_view candidate = kNames<Record>.names[static_cast<std::size_t>(i)];
    if (candidate[0] == name[0] && std::equal(name + 1, name + size, candidate.begin() + 1))
      return i;
  }
  return -1;
}

// Calls f(field description, record.*member) for the field with that index.
template <class Record, class F>
void withField(Record& record, int index, F&& f) {
  [&]<std::size_t... I>(std::index_sequence<I...>) {
    ((index == static_cast<int>(I) ? (f(std::get<I>(Schema<Record>::fields),
                                        record.*(std::get<I>(Schema<Record>::fields).member)),
                                      true)
                                   : false) ||
     ...);
  }
  (std::make_index_sequence<kFieldCount<Record>>());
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
// record of type Root. It keeps the open containers on a stack of frames, so no depth of nesting
// reaches the call stack, and skips whole values that no field takes by counting brackets.

enum class RecordType : std::uint8_t { RepoInfo, RepoLink, RepoMain, RepoMods, Mod, Files, Column };

template <class Record>
constexpr RecordType recordType();
template <>
constexpr RecordType recordType<repo_info>() {
  return RecordType::RepoInfo;
}
template <>
constexpr RecordType recordType<repo_link>() {
  return RecordType::RepoLink;
}
template <>
constexpr RecordType recordType<repo_main>() {
  return RecordType::RepoMain;
}
template <>
constexpr RecordType recordType<repo_mods>() {
  return RecordType::RepoMods;
}
template <>
constexpr RecordType recordType<mod>() {
  return RecordType::Mod;
}
template <>
constexpr RecordType recordType<files>() {
  return RecordType::Files;
}
template <>
constexpr RecordType recordType<column>() {
  return RecordType::Column;
}

// The bases that a mods document puts in front of its addresses, as pooled texts.
struct AddressBases {
  TextRef mod;
  TextRef thumbnail;
  TextRef file;
};

class Binder {
 public:
  // Reads into `root`, whose texts and lists (if it has any) go to `pool`. With `complete`, mods
  // are completed as the catalogue keeps them (see readModsDocument); `root` is then a repo_mods.
  template <class Root>
  Binder(Root& root, TextPool* pool, bool complete)
      : rootType_(recordType<Root>()), root_(&root), pool_(pool), complete_(complete) {}

  bool rootIsObject() const { return rootIsObject_; }

  // The builder's side of the parser (see json_parser.h).
  void beginObject();
  void endObject();
  void beginArray();
  void endArray();
  void memberName(const unsigned char* ascii, std::size_t size);
  void memberName(TextView name);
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

 private:
  enum class FrameKind : std::uint8_t { Record, TextList, FileList, ModList };
  struct Frame {
    FrameKind kind;
    RecordType type;  // of a Record frame
    int field = -1;   // of a Record frame: the field of the member being read, -1 for none
    void* target;     // the record being read, or the list field being filled
  };

  void scalar(const Scalar& value);

  template <class Record>
  void push(Record& record) {
    frames_.push_back({FrameKind::Record, recordType<Record>(), -1, &record});
  }
  // Calls f(record) with the record of a Record frame, in its own type.
  template <class F>
  void withRecord(const Frame& frame, F&& f);

  template <class Record>
  void scalarInto(Record& record, int field, const Scalar& value);
  template <class Record>
  void containerInto(Record& record, int field, bool isObject);
  void endRecord(const Frame& frame);

  // Field assignments from a scalar.
  void assign(Text& field, const Scalar& value, Completion) {
    if (!value.isString())
      field.clear();
    else if (value.ascii)
      field.assign(value.ascii, value.ascii + value.asciiSize);
    else
      field.assign(value.text);
  }
  void assign(TextRef& field, const Scalar& value, Completion completion);
  void assign(std::int32_t& field, const Scalar& value, Completion) { field = int32Of(value); }
  template <class Element>
  void assign(ListRef<Element>& field, const Scalar&, Completion) {
    field = {};
  }
  void assign(ModList& field, const Scalar&, Completion) { field.clear(); }
  template <class Record>
  requires std::is_class_v<decltype(Schema<Record>::fields)>
  void assign(Record& field, const Scalar&, Completion) { field = Record{}; }

  TextRef keep(const Scalar& value) {
    return value.ascii ? pool_->keepLatin1(value.ascii, value.asciiSize) : pool_->keep(value.text);
  }
  TextRef base(Completion completion) const;
  // The mod's or file's fields that the catalogue fills in once it is read.
  void complete(mod& m);
  void complete(files& file) {
    if (file.url.empty()) file.url = bases_.file;
  }
  void finishDocument();

  RecordType rootType_;
  void* root_;
  TextPool* pool_;
  bool complete_;
  bool rootSeen_ = false;
  bool rootIsObject_ = false;
  std::size_t skip_ = 0;  // brackets open in a value that no field takes
  std::vector<Frame> frames_;
  std::vector<TextRef> texts_;                    // the elements of the text list being read
  std::vector<files> files_;                      // the elements of the file list being read
  AddressBases bases_;                            // pooled, as the mods being read use them
  std::optional<std::array<Text, 3>> basesUsed_;  // the same as read from the document
};

template <class F>
void Binder::withRecord(const Frame& frame, F&& f) {
  switch (frame.type) {
    case RecordType::RepoInfo:
      return f(*static_cast<repo_info*>(frame.target));
    case RecordType::RepoLink:
      return f(*static_cast<repo_link*>(frame.target));
    case RecordType::RepoMain:
      return f(*static_cast<repo_main*>(frame.target));
    case RecordType::RepoMods:
      return f(*static_cast<repo_mods*>(frame.target));
    case RecordType::Mod:
      return f(*static_cast<mod*>(frame.target));
    case RecordType::Files:
      return f(*static_cast<files*>(frame.target));
    case RecordType::Column:
      return f(*static_cast<column*>(frame.target));
  }
}

TextRef Binder::base(Completion completion) const {
  switch (completion) {
    case Completion::ModAddress:
      return bases_.mod;
    case Completion::ThumbnailAddress:
      return bases_.thumbnail;
    case Completion::FileAddress:
      return bases_.file;
    default:
      return {};
  }
}

void Binder::assign(TextRef& field, const Scalar& value, Completion completion) {
  if (complete_ && completion == Completion::TagText) return;  // made from the tags instead
  if (!value.isString()) {
    field = {};
    return;
  }
  if (!complete_ || completion == Completion::None) {
    field = keep(value);
    return;
  }
  const TextRef head = base(completion);
  if (value.size() == 0) {
    field = head;
    return;
  }
  auto [joined, units] = pool_->reserveText(head.size() + value.size());
  units = std::copy(head.begin(), head.end(), units);
  if (value.ascii)
    std::copy(value.ascii, value.ascii + value.asciiSize, units);
  else
    std::copy(value.text.begin(), value.text.end(), units);
  field = joined;
}

void Binder::complete(mod& m) {
  if (m.url.empty()) m.url = bases_.mod;
  if (m.thumbnail.empty()) m.thumbnail = bases_.thumbnail;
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

template <class Record>
void Binder::scalarInto(Record& record, int field, const Scalar& value) {
  withField(record, field, [&](const auto& description, auto& member) {
    assign(member, value, description.completion);
  });
}

template <class Record>
void Binder::containerInto(Record& record, int field, bool isObject) {
  withField(record, field, [&](const auto&, auto& member) {
    using Member = std::remove_reference_t<decltype(member)>;
    if constexpr (std::is_same_v<Member, ListRef<TextRef>>) {
      member = {};
      if (isObject) {
        skip_ = 1;
      } else {
        texts_.clear();
        frames_.push_back({FrameKind::TextList, {}, -1, &member});
      }
    } else if constexpr (std::is_same_v<Member, ListRef<files>>) {
      member = {};
      if (isObject) {
        skip_ = 1;
      } else {
        files_.clear();
        frames_.push_back({FrameKind::FileList, {}, -1, &member});
      }
    } else if constexpr (std::is_same_v<Member, ModList>) {
      member.clear();
      if (isObject) {
        skip_ = 1;
        return;
      }
      if (complete_) {
        // The bases as the document has given them so far; a base given after the mods is
        // put in place when the document is complete.
        const auto& document = *static_cast<repo_mods*>(root_);
        basesUsed_ = {document.mod_base_url, document.thumbnail_base_url, document.file_base_url};
        bases_ = {pool_->keep(document.mod_base_url), pool_->keep(document.thumbnail_base_url),
                  pool_->keep(document.file_base_url)};
      }
      frames_.push_back({FrameKind::ModList, {}, -1, &member});
    } else if constexpr (std::is_class_v<Member> && !std::is_same_v<Member, Text> &&
                         !std::is_same_v<Member, TextRef>) {
      member = Member{};
      if (isObject)
        push(member);
      else
        skip_ = 1;
    } else {
      Scalar none;
      assign(member, none, Completion::None);
      skip_ = 1;
    }
  });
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
      if (frame.field >= 0)
        withRecord(frame, [&](auto& record) { scalarInto(record, frame.field, value); });
      return;
    case FrameKind::TextList:
      texts_.push_back(value.isString() ? keep(value) : TextRef());
      return;
    case FrameKind::FileList:
      files_.emplace_back();
      if (complete_) complete(files_.back());
      return;
    case FrameKind::ModList: {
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
    frames_.push_back({FrameKind::Record, rootType_, -1, root_});
    return;
  }
  Frame& frame = frames_.back();
  switch (frame.kind) {
    case FrameKind::Record:
      if (frame.field < 0)
        skip_ = 1;
      else
        withRecord(frame, [&](auto& record) { containerInto(record, frame.field, true); });
      return;
    case FrameKind::TextList:
      texts_.emplace_back();
      skip_ = 1;
      return;
    case FrameKind::FileList:
      push(files_.emplace_back());
      return;
    case FrameKind::ModList:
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
        withRecord(frame, [&](auto& record) { containerInto(record, frame.field, false); });
      return;
    case FrameKind::TextList:
      texts_.emplace_back();
      break;
    case FrameKind::FileList:
      files_.emplace_back();
      if (complete_) complete(files_.back());
      break;
    case FrameKind::ModList: {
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
  endRecord(frame);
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

void Binder::endRecord(const Frame& frame) {
  if (!complete_) return;
  if (frame.type == RecordType::Mod)
    complete(*static_cast<mod*>(frame.target));
  else if (frame.type == RecordType::Files)
    complete(*static_cast<files*>(frame.target));
}

void Binder::memberName(const unsigned char* ascii, std::size_t size) {
  if (skip_ > 0) return;
  Frame& frame = frames_.back();
  withRecord(frame, [&](auto& record) {
    frame.field = fieldIndex<std::remove_reference_t<decltype(record)>>(ascii, size);
  });
}

void Binder::memberName(TextView name) {
  if (skip_ > 0) return;
  Frame& frame = frames_.back();
  withRecord(frame, [&](auto& record) {
    frame.field = fieldIndex<std::remove_reference_t<decltype(record)>>(name.data(), name.size());
  });
}

// Puts the mods in order of `changed`, largest first, keeping the document order of equal ones.
// Each mod moves once, straight to its place, after the order has been found on small keys.
void sortNewestFirst(ModList& mods) {
  const std::size_t n = mods.size();
  if (n < 2 || n > std::numeric_limits<std::uint32_t>::max()) return;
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
  if (sorted) return;
  std::sort(order.begin(), order.end());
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

// A pooled address made with `used` in front, with `base` there instead.
TextRef rebased(TextPool& pool, TextRef address, TextView used, TextView base) {
  return pool.keepJoined(base, address.view().substr(std::min(used.size(), address.size())));
}

// The whole document has been read: addresses made with a base that a later member replaced
// get the final one, and the mods are put in order, newest first.
void Binder::finishDocument() {
  auto& document = *static_cast<repo_mods*>(root_);
  if (basesUsed_) {
    const auto& [modBase, thumbnailBase, fileBase] = *basesUsed_;
    const bool modMoved = modBase != document.mod_base_url;
    const bool thumbnailMoved = thumbnailBase != document.thumbnail_base_url;
    const bool fileMoved = fileBase != document.file_base_url;
    for (mod& m : document.mods) {
      if (modMoved) m.url = rebased(*pool_, m.url, modBase, document.mod_base_url);
      if (thumbnailMoved)
        m.thumbnail = rebased(*pool_, m.thumbnail, thumbnailBase, document.thumbnail_base_url);
      if (fileMoved && !m.files.empty()) {
        std::vector<files> moved(m.files.begin(), m.files.end());
        for (files& file : moved)
          file.url = rebased(*pool_, file.url, fileBase, document.file_base_url);
        m.files = pool_->keepList<files>(moved);
      }
    }
  }
  sortNewestFirst(document.mods);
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
                                  repo_mods& into) {
  repo_mods document;
  document.pool = TextPool(&budget, reader.blocks());
  document.mods = ModList(&budget);
  Binder binder(document, &document.pool, true);
  if (!reader.parseEvents(input, binder)) return ModsDocumentRead::DoesNotParse;
  if (!binder.rootIsObject()) return ModsDocumentRead::NotAnObject;
  document.pool.forgetBudget();
  document.mods.forgetBudget();
  into = std::move(document);
  return ModsDocumentRead::Read;
}

}  // namespace repository
