#pragma once
// The records' fields as the binding knows them: for each record type, its fields in declared
// order with their member names and what the catalogue completes in them once a mods document is
// read, and a table that finds a field by its member name with one hash and one comparison.

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <tuple>

#include "repository/catalogue/records.h"

namespace repository::binding {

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

// The field names of a record, in declared order.
template <class Record>
constexpr auto kFieldNames = std::apply(
    [](const auto&... f) { return std::array<std::u16string_view, sizeof...(f)>{f.name...}; },
    Schema<Record>::fields);

}  // namespace repository::binding
