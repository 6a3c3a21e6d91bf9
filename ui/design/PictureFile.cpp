/*
 * Encodes an image as PNG in memory and only then hands the finished bytes to AtomicFile.
 */
#include "ui/design/PictureFile.h"

#include "platform/AtomicFile.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageWriter>

#include <string_view>

namespace kestrova::PictureFile {

std::optional<std::string> write(const QImage& image, const std::string& path) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::WriteOnly)) return "could not encode the picture";
    QImageWriter writer(&buffer, "png");
    // Tested in this order, so a null image never reaches the writer; a failure here returns
    // before anything is written to the path.
    if (image.isNull() || !writer.write(image) || bytes.isEmpty())
        return "could not encode the picture: " + writer.errorString().toStdString();
    buffer.close();
    std::string why;
    if (!AtomicFile::write(path, std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())), &why))
        return why;
    return std::nullopt;
}

}  // namespace kestrova::PictureFile
