#include "repository/catalogue/binding.h"

#include <cmath>
#include <limits>
#include <type_traits>

namespace repository {

namespace {

// The fields of each record in declared order, with their member names: f(name, field) is called
// for each until one answers true.
template <class F>
bool findField(repo_info& r, F&& f) {
  return f(u"name", r.name) || f(u"guid", r.guid) || f(u"description", r.description) ||
         f(u"maintainer", r.maintainer) || f(u"url", r.url) || f(u"info_url", r.info_url) ||
         f(u"changed", r.changed);
}

template <class F>
bool findField(repo_link& r, F&& f) {
  return f(u"url", r.url) || f(u"changed", r.changed) || f(u"age", r.age) || f(u"enc", r.enc);
}

template <class F>
bool findField(repo_main& r, F&& f) {
  return f(u"repository", r.repository) || f(u"locale", r.locale) || f(u"mods", r.mods);
}

template <class F>
bool findField(repo_mods& r, F&& f) {
  return f(u"repo_info", r.repo_info) || f(u"mod_base_url", r.mod_base_url) ||
         f(u"file_base_url", r.file_base_url) || f(u"thumbnail_base_url", r.thumbnail_base_url) ||
         f(u"mods", r.mods);
}

template <class F>
bool findField(mod& r, F&& f) {
  return f(u"mod_id", r.mod_id) || f(u"name", r.name) || f(u"author_id", r.author_id) ||
         f(u"author_name", r.author_name) || f(u"thumbnail", r.thumbnail) || f(u"views", r.views) ||
         f(u"downloads", r.downloads) || f(u"likes", r.likes) || f(u"created", r.created) ||
         f(u"changed", r.changed) || f(u"tags", r.tags) || f(u"tags_string", r.tags_string) ||
         f(u"version", r.version) || f(u"state", r.state) || f(u"url", r.url) ||
         f(u"files", r.files);
}

template <class F>
bool findField(files& r, F&& f) {
  return f(u"file_id", r.file_id) || f(u"filename", r.filename) || f(u"downloads", r.downloads) ||
         f(u"url", r.url);
}

template <class F>
bool findField(column& r, F&& f) {
  return f(u"name", r.name) || f(u"width", r.width);
}

void readField(const JsonValue& value, Text& field) {
  field.assign(value.string());
}

void readField(const JsonValue& value, std::int32_t& field) {
  field = toInt32(value);
}

void readField(const JsonValue& value, std::vector<Text>& field) {
  const auto elements = value.elements();
  field.clear();
  field.reserve(elements.size());
  for (const JsonValue& element : elements)
    field.emplace_back(element.string());
}

template <class Record>
void readField(const JsonValue& value, std::vector<Record>& field);
template <class Record>
void readField(const JsonValue& value, Record& field);

// Reads a member's value into its field; the default for every field.
struct ReadField {
  template <class Field>
  void operator()(const JsonValue& value, Field& field) const {
    readField(value, field);
  }
};

template <class Record, class Assign = ReadField>
void readFresh(const JsonValue& value, Record& record, Assign&& assign = {});

template <class Record>
void readField(const JsonValue& value, std::vector<Record>& field) {
  const auto elements = value.elements();
  field.clear();
  field.resize(elements.size());
  for (std::size_t i = 0; i < elements.size(); ++i)
    readFresh(elements[i], field[i]);
}

template <class Record>
void readField(const JsonValue& value, Record& field) {
  field = Record{};
  readFresh(value, field);
}

// Reads into a record in its empty state. Members are taken in document order and each one found
// is handed to assign(member value, field), which replaces the field whole, so a name that occurs
// twice leaves the value of its last occurrence.
template <class Record, class Assign>
void readFresh(const JsonValue& value, Record& record, Assign&& assign) {
  for (const JsonMember& member : value.members()) {
    const TextView name = member.name();
    findField(record, [&]<std::size_t N>(const char16_t(&fieldName)[N], auto& field) {
      if (name.size() != N - 1 || name[0] != fieldName[0] || name != fieldName) return false;
      assign(member.value, field);
      return true;
    });
  }
}

template <class Record>
void read(const JsonValue& value, Record& record) {
  record = Record{};
  readFresh(value, record);
}

// `base` followed by the text of `value`, built in one allocation.
void readAddress(const JsonValue& value, Text& field, TextView base) {
  const TextView text = value.string();
  field.clear();
  field.reserve(base.size() + text.size());
  field.append(base).append(text);
}

}  // namespace

std::int32_t toInt32(const JsonValue& value) {
  switch (value.kind()) {
    case JsonKind::Number:
      if (value.isInteger()) {
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(value.integer()));
      } else {
        const double truncated = std::trunc(value.real());
        if (truncated >= 2147483647.0) return std::numeric_limits<std::int32_t>::max();
        if (truncated <= -2147483648.0) return std::numeric_limits<std::int32_t>::min();
        return static_cast<std::int32_t>(truncated);
      }
    case JsonKind::Boolean:
      return value.boolean() ? 1 : 0;
    default:
      return 0;
  }
}

void readRecord(const JsonValue& value, repo_info& record) {
  read(value, record);
}
void readRecord(const JsonValue& value, repo_link& record) {
  read(value, record);
}
void readRecord(const JsonValue& value, repo_main& record) {
  read(value, record);
}
void readRecord(const JsonValue& value, repo_mods& record) {
  read(value, record);
}
void readRecord(const JsonValue& value, mod& record) {
  read(value, record);
}
void readRecord(const JsonValue& value, files& record) {
  read(value, record);
}
void readRecord(const JsonValue& value, column& record) {
  read(value, record);
}

void readRecordWithoutMods(const JsonValue& value, repo_mods& record) {
  record = repo_mods{};
  readFresh(value, record, [&record](const JsonValue& member, auto& field) {
    if constexpr (std::is_same_v<std::remove_reference_t<decltype(field)>, std::vector<mod>>) {
      if (&field == &record.mods) return;
    }
    readField(member, field);
  });
}

void readRecord(const JsonValue& value, mod& record, const ModAddressBases& bases) {
  record = mod{};
  readFresh(value, record, [&](const JsonValue& member, auto& field) {
    using Field = std::remove_reference_t<decltype(field)>;
    if constexpr (std::is_same_v<Field, Text>) {
      if (&field == &record.url) return readAddress(member, field, bases.mod);
      if (&field == &record.thumbnail) return readAddress(member, field, bases.thumbnail);
    } else if constexpr (std::is_same_v<Field, std::vector<files>>) {
      const auto elements = member.elements();
      field.clear();
      field.resize(elements.size());
      for (std::size_t i = 0; i < elements.size(); ++i) {
        files& file = field[i];
        readFresh(elements[i], file, [&](const JsonValue& fileMember, auto& fileField) {
          if constexpr (std::is_same_v<std::remove_reference_t<decltype(fileField)>, Text>) {
            if (&fileField == &file.url) return readAddress(fileMember, fileField, bases.file);
          }
          readField(fileMember, fileField);
        });
      }
      return;
    }
    readField(member, field);
  });
  // An address that was missing is its base alone, like an empty one.
  if (record.url.empty()) record.url = bases.mod;
  if (record.thumbnail.empty()) record.thumbnail = bases.thumbnail;
  for (files& file : record.files)
    if (file.url.empty()) file.url = bases.file;
}

}  // namespace repository
