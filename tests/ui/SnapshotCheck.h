#pragma once

#include "ui/design/PictureFile.h"
#include "ui/window/RenderScene.h"

#include <QImage>
#include <QSize>
#include <QString>

#include <cstdio>
#include <string>

namespace kestrova::test {

// Whether every seventh pixel of every seventh row matches the first.
inline bool blank(const QImage& image) {
    const QRgb first = image.pixel(0, 0);
    for (int y = 0; y < image.height(); y += 7)
        for (int x = 0; x < image.width(); x += 7)
            if (image.pixel(x, y) != first) return false;
    return true;
}

// Writes a snapshot, reads it back and checks it is of `size` and not
// blank; says which on standard error, or "wrote <path>".
inline bool writeChecked(const QImage& image, const std::string& path, QSize size) {
    if (const auto failure = PictureFile::write(image, path)) {
        std::fprintf(stderr, "could not write %s: %s\n", path.c_str(), failure->c_str());
        return false;
    }
    const QImage back(QString::fromStdString(path));
    if (back.size() != size || blank(back)) {
        std::fprintf(stderr, "%s: %dx%d%s\n", path.c_str(), back.width(), back.height(), blank(back) ? ", blank" : "");
        return false;
    }
    std::printf("wrote %s\n", path.c_str());
    return true;
}

}  // namespace kestrova::test
