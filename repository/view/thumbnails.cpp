#include "repository/view/thumbnails.h"

#include "repository/platform/files.h"
#include "repository/platform/image_scale.h"
#include "repository/working_directory.h"

namespace repository {

int Thumbnails::registerThumbGadget(int gadget) {
  log_.writeLog(u"repository::registerThumbGadget(" + toText(gadget) + u")");
  thumbGadget_ = gui_.isGadget(gadget) ? gadget : 0;
  return thumbGadget_;
}

const Image* Thumbnails::image(int id) const {
  if (id < 1 || static_cast<std::size_t>(id) > pictures_.size()) return nullptr;
  return &pictures_[static_cast<std::size_t>(id) - 1];
}

void Thumbnails::displayThumbnail(TextView url) {
  log_.writeLog(u"repository::displayThumbnail(" + Text(url) + u")");
  const Text file = getThumbnailFile(url);
  if (file.empty()) {
    log_.writeLog(u"repository::displayThumbnail - ERROR: thumbnail url not defined");
    return;
  }

  int id = 0;
  if (const auto cached = thumbnailCache_.find(file);
      cached != thumbnailCache_.end() && image(cached->second) != nullptr) {
    id = cached->second;
  } else {
    // The directory normally exists from an earlier thumbnail.
    createDirectory(file.substr(0, file.rfind(u'/')));
    // Fetched at every display that reaches here; a failed download keeps the file of an
    // earlier run, which is then shown.
    downloadToFile(url, file, http_);
    if (fileSize(file) <= 0) return;
    id = load(file);
    thumbnailCache_[file] = id;
    if (id == 0) return;
  }

  if (thumbGadget_ == 0 || !gui_.isGadget(thumbGadget_)) return;
  log_.writeLog(u"repository::displayThumbnail - display image #" + toText(id) + u" on gadget " +
                toText(thumbGadget_));
  gui_.setPicture(thumbGadget_, *image(id));
}

// Loads and, when it is wider than the view, scales the picture in `file`; its identifier, or 0.
int Thumbnails::load(const Text& file) {
  // A file larger than a download may bring is not read, whoever put it there.
  auto picture = loader_.loadFile(file, http_.maxBodyBytes);
  if (!picture) return 0;
  const ImageSize size = thumbnailSize(picture->width, picture->height);
  const bool scaled = size.width != picture->width || size.height != picture->height;
  // A picture that cannot be scaled (no memory for it) is not shown at a size it was never meant
  // for.
  if (scaled && !resizeImage(*picture, size.width, size.height)) return 0;
  pictures_.push_back(std::move(*picture));
  return static_cast<int>(pictures_.size());
}

}  // namespace repository
