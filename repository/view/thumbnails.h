#pragma once
// The thumbnail of the selected mod: fetched into a cache file named after its URL, loaded by
// content, scaled down to the width of the image view and kept in memory for the rest of the run,
// so that each picture is fetched, decoded and scaled once per run while it loads. Files that are
// no picture are remembered as 0 and fetched again at their next display.

#include <map>
#include <vector>

#include "repository/catalogue/log.h"
#include "repository/platform/http.h"
#include "repository/platform/image.h"
#include "repository/platform/text.h"
#include "repository/view/gui.h"

namespace repository {

class Thumbnails {
 public:
  // Every argument must outlive the view. `http` rules the downloads, and its body limit is also
  // the largest thumbnail file that is read.
  Thumbnails(Gui& gui, const Log& log, const ImageLoader& loader, const HttpOptions& http)
      : gui_(gui), log_(log), loader_(loader), http_(http) {}

  // Binds the image view; the number registered, 0 when no such control exists. 0 means that
  // no image view is registered.
  int registerThumbGadget(int gadget);
  int _thumbGadget() const { return thumbGadget_; }

  // Shows the picture of `url` in the image view, fetching and loading it first when it has not
  // been loaded in this run. Every outcome shows only in the log and on the screen.
  void displayThumbnail(TextView url);

  // Thumbnail file -> image identifier of the picture loaded from it; 0: not a picture.
  const std::map<Text, int>& thumbnailCache() const { return thumbnailCache_; }
  void createThumbnailCache() { thumbnailCache_.clear(); }
  // The loaded picture of an identifier, or nullptr.
  const Image* image(int id) const;

 private:
  int load(const Text& file);

  Gui& gui_;
  const Log& log_;
  const ImageLoader& loader_;
  const HttpOptions& http_;
  int thumbGadget_ = 0;
  std::map<Text, int> thumbnailCache_;
  // Identifier i names pictures_[i - 1]; pictures stay loaded until the program ends.
  std::vector<Image> pictures_;
};

}  // namespace repository
