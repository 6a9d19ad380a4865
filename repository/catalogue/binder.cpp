#include "repository/catalogue/binder.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>

#include "repository/catalogue/newest_first.h"

namespace repository::binding {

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

MemberPath Binder::path(const MemberStep* last) {
  steps_.clear();
  MemberPath where;
  for (const Frame& frame : frames_) {
    // A record below the top one is read as the value of its field, and so is the top one
    // while it has a field; its member's name is the step.
    if (frame.kind == FrameKind::Record) {
      if (frame.field >= 0)
        steps_.push_back({frame.ops->names[static_cast<std::size_t>(frame.field)], 0, false});
      continue;
    }
    const std::uint32_t index = frame.count == 0 ? 0 : frame.count - 1;
    if (frame.kind == FrameKind::ModList) {
      // The mod's position stands for the steps that lead to it.
      where.mod = index;
      steps_.clear();
    } else {
      steps_.push_back({{}, index, true});
    }
  }
  if (last) steps_.push_back(*last);
  where.steps = steps_;
  return where;
}

void Binder::unknownMember(TextView name) {
  const MemberStep member{name, 0, false};
  observer_->unknownMember(path(&member), frames_.back().ops->names);
}

void Binder::wrongKind(JsonKind kind) {
  observer_->wrongKind(path(), kind);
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

void Binder::addTag(const Scalar& value) {
  tags_.addTag();
  if (!value.isString()) return;  // an element that is no string is an empty tag
  if (!value.ascii)
    tags_.append(value.text);
  else if (!isLong(value))
    tags_.append(Latin1View(value.ascii, value.asciiSize));
  else
    copyLong(value, [this](Latin1View piece, std::size_t) { tags_.append(piece); });
}

void Binder::complete(mod& m) {
  // A missing or non-string address is its base alone.
  if (!m.url.hasBase()) m.url = Address(bases_.mod, m.url.rest());
  if (!m.thumbnail.hasBase()) m.thumbnail = Address(bases_.thumbnail, m.thumbnail.rest());
  m.tags_string = m.tags.joined();
}

void Binder::open(TagList& field, bool isObject) {
  field = {};
  if (isObject) {
    skip_ = 1;
    return;
  }
  tags_.clear();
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

void Binder::listElement(Frame& frame, JsonKind kind, const Scalar* value) {
  ++frame.count;
  const JsonKind wanted = frame.kind == FrameKind::TextList ? JsonKind::String : JsonKind::Object;
  if (observer_ && kind != wanted) wrongKind(kind);
  // A record is read from an object; an element of any other kind is an empty one, and what a
  // container that is no record holds is of no use.
  const auto record = [&](auto& element) {
    if (kind == JsonKind::Object) return push(element);
    if (complete_) complete(element);
    if (!value) skip_ = 1;
  };
  switch (frame.kind) {
    case FrameKind::TextList:
      if (value) return addTag(*value);
      tags_.addTag();  // a container is an empty tag
      skip_ = 1;
      return;
    case FrameKind::FileList:
      return record(files_.emplace_back());
    case FrameKind::ModList:
      return record(static_cast<ModList*>(frame.target)->emplace_back());
    case FrameKind::Record:
      return;
  }
}

void Binder::scalar(const Scalar& value) {
  if (skip_ > 0) return;
  if (frames_.empty()) {
    rootSeen_ = true;  // a root that is not an object leaves the record empty
    return;
  }
  Frame& frame = frames_.back();
  if (frame.kind != FrameKind::Record)
    listElement(frame, value.kind, &value);
  else if (frame.field >= 0)
    frame.ops->scalar[frame.field](*this, frame.target, value);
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
  if (frame.kind != FrameKind::Record)
    listElement(frame, JsonKind::Object, nullptr);
  else if (frame.field < 0)
    skip_ = 1;
  else
    frame.ops->container[frame.field](*this, frame.target, true);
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
  if (frame.kind != FrameKind::Record)
    listElement(frame, JsonKind::Array, nullptr);
  else if (frame.field < 0)
    skip_ = 1;
  else
    frame.ops->container[frame.field](*this, frame.target, false);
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
    *static_cast<TagList*>(frame.target) = tags_.finish(*pool_);
  else if (frame.kind == FrameKind::FileList)
    *static_cast<ListRef<files>*>(frame.target) = pool_->keepList<files>(files_);
}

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

}  // namespace repository::binding
