#include "tests/ui/window/SceneFixture.h"
#include "ui/design/Typeset.h"
#include "ui/storage/CategoryList.h"

#include <QImage>

namespace kestrova {
namespace {

QStringList& drawnLines() {
    static QStringList lines;
    return lines;
}

class StorageRowsTest : public test::SceneTest {
protected:
    StorageRowsTest() : SceneTest("storage-rows") {}
};

// Whether `text` is drawn whole as consecutive lines of `lines`.
bool drawnWhole(const QStringList& lines, const QString& text) {
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QString joined = lines[i];
        for (qsizetype j = i + 1; joined.size() < text.size() && j < lines.size(); ++j)
            joined += ' ' + lines[j];
        if (joined == text) return true;
    }
    return false;
}

// At the window's default size every row of "Where it goes" shows its
// description whole, whatever the category and whatever its text, the
// System data and swap rows among them: a description longer than its row
// takes a second line and its row grows.
TEST_F(StorageRowsTest, EveryDescriptionShowsWholeAtTheDefaultSize) {
    ASSERT_TRUE(scene->apply("storage-open"));
    StorageReport r = *model().storage();
    r.categories.clear();
    std::int64_t bytes = 90'000'000'000;
    for (const StorageKind kind : StorageKinds::allCases) {
        r.categories.push_back({kind, bytes, {}, kind == StorageKind::projects ? 1 : 0});
        bytes -= 4'000'000'000;
    }
    model().setStorage(r);
    DiskInfo disk = model().disk();
    disk.swapOnDisk = 4'300'000'000;
    model().setDisk(disk);
    QApplication::processEvents();
    view();
    QApplication::processEvents();

    auto* list = view().findChild<CategoryList*>();
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(list->showsSwapRow());
    // The list's own width in the window, everything drawn.
    ASSERT_LT(list->width(), 1060);
    drawnLines().clear();
    const auto previous = Typeset::setLineWatcher([](const QString& line) { drawnLines() << line; });
    QImage image(list->size() * 2, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    list->render(&image);
    Typeset::setLineWatcher(previous);
    test::keepPicture(image, "storage-rows");

    int rows = 0;
    for (const StorageKind kind : StorageKinds::allCases) {
        if (!list->rowTop(kind)) continue;
        ++rows;
        const QString blurb =
            QString::fromUtf8(StorageKinds::blurb(kind).data(), qsizetype(StorageKinds::blurb(kind).size()));
        EXPECT_TRUE(drawnWhole(drawnLines(), blurb)) << blurb.toStdString() << "\n"
                                                     << drawnLines().join(" | ").toStdString();
    }
    EXPECT_GE(rows, 12);
    // Nothing in the list is cut, the fixed rows' texts among them.
    for (const QString& line : drawnLines()) EXPECT_FALSE(line.contains(QChar(0x2026))) << line.toStdString();
}

}  // namespace
}  // namespace kestrova
