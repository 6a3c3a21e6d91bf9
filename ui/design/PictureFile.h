#pragma once

#include <optional>
#include <string>

class QImage;

namespace kestrova::PictureFile {

// Encodes `image` as a PNG in memory and writes it whole to `path` through a
// temporary file in the same folder, synced and renamed over the name: a
// full disk or a failed write leaves the previous picture as it was, and a
// link at `path` is replaced, never written through. None when written,
// otherwise what failed.
std::optional<std::string> write(const QImage& image, const std::string& path);

}  // namespace kestrova::PictureFile
