/*
 * Pins how paths map to file kinds, how kinds map to their raw strings, and which paths may go to
 * the Trash. The Trash rule is tried twice: on plain strings with the home and a check passed in,
 * then on files in a made home, inside a child process, with neither passed.
 */
#include "engine/storage/StorageKinds.h"

#include "tests/support/ChildRun.h"
#include "tests/support/FakeTree.h"

#include <gtest/gtest.h>

namespace kestrova {
namespace {

// Case is ignored and the whole last extension must match, so "raw" and "raw-disk" differ. A
// leading dot, a trailing dot or a dot in a folder name gives no extension.
TEST(FileKind, OfPathByLastExtension) {
    struct Case {
        const char* path;
        FileKind kind;
    } cases[] = {
        {"/h/Movies/Trip.MOV", FileKind::video},
        {"/h/backup.tar.gz", FileKind::archive},
        {"/h/README", FileKind::other},
        {"/h/notes.txt", FileKind::other},
        {"/h/Downloads/Tool.app", FileKind::app},
        {"/h/shot.raw", FileKind::image},
        {"/h/vm.raw-disk", FileKind::diskImage},
        {"/h/.bashrc", FileKind::other},
        {"/h/Lib.photoslibrary", FileKind::image},
        {"/h/a.b/noext", FileKind::other},
        {"/h/Setup.EXE", FileKind::installer},
        {"/h/report.pdf", FileKind::document},
        {"/h/song.flac", FileKind::audio},
        {"/h/trailing.", FileKind::other},
    };
    for (const auto& c : cases) EXPECT_EQ(FileKinds::of(c.path), c.kind) << c.path;
}

TEST(FileKind, TablesHaveTheirSizes) {
    // Adding or dropping an extension means changing these counts too.
    EXPECT_EQ(FileKinds::byExtension().size(), 89u);
    EXPECT_EQ(FileKinds::packages().size(), 14u);
    EXPECT_EQ(FileKinds::libraries().size(), 8u);
    // Every package extension but "app" also has a kind of its own.
    for (const auto& ext : FileKinds::packages()) {
        EXPECT_TRUE(FileKinds::byExtension().contains(ext)) << ext;
    }
    EXPECT_EQ(FileKinds::ofExtension("sparsebundle"), FileKind::diskImage);
    EXPECT_EQ(FileKinds::ofExtension("xcarchive"), FileKind::installer);
    // A library extension must also be listed as a package.
    for (const auto& ext : FileKinds::libraries()) EXPECT_TRUE(FileKinds::packages().contains(ext)) << ext;
}

TEST(FileKind, RawValuesRoundTrip) {
    // Must keep the order of allCases, as the loop pairs the two by index.
    const char* raws[] = {"video",     "image",    "audio", "diskImage", "archive",
                          "installer", "document", "app",   "other"};
    for (std::size_t i = 0; i < FileKinds::allCases.size(); ++i) {
        EXPECT_EQ(FileKinds::rawValue(FileKinds::allCases[i]), raws[i]);
        EXPECT_EQ(FileKinds::fromRaw(raws[i]), FileKinds::allCases[i]);
    }
    // Raw strings match by exact case, and an unknown or empty one gives no kind.
    EXPECT_FALSE(FileKinds::fromRaw("Video"));
    EXPECT_FALSE(FileKinds::fromRaw(""));
}

// The home itself is refused, and "/home/user2" shows that a shared prefix is not enough. A dot
// name directly under home is refused with all below it, while one deeper, as in Downloads, may
// go. Libraries are refused whatever the case of their extension.
TEST(FileKind, TrashableRule) {
    const std::string home = "/home/u";
    auto safe = [](const std::string& p) { return p.find("/refused/") == std::string::npos; };
    struct Case {
        const char* path;
        bool trashable;
    } cases[] = {
        {"/home/u/Downloads/big.iso", true},      {"/home/u", false},
        {"/home/user2/Downloads/big.iso", false}, {"/tmp/big.iso", false},
        {"/home/u/refused/big.iso", false},       {"/home/u/Pictures/Photos Library.photoslibrary", false},
        {"/home/u/Music/Old.LOGICX", false},      {"/home/u/Movies/film.mov", true},
        {"/home/u/.ssh/id_ed25519", false},       {"/home/u/.local/share/x", false},
        {"/home/u/.config", false},               {"/home/u/Downloads/.hidden.iso", true},
    };
    for (const auto& c : cases) EXPECT_EQ(FileKinds::trashable(c.path, home, safe), c.trashable) << c.path;
    // The first path above passes with a check, so here the missing check alone must refuse it.
    EXPECT_FALSE(FileKinds::trashable("/home/u/Downloads/big.iso", home, nullptr));
}

TEST(FileKind, TrashableWithTheRemoversCheck) {
    test::FakeTree t("trashable");
    auto home = t.fakeHome("home");
    t.file("home/Downloads/big.iso", 4096);
    t.folder("home/Pictures/Photos Library.photoslibrary");
    const std::string h = home.path;
    // Each wrong answer adds one to the child's exit status, so 0 means all five held. Only the
    // first path should be trashable, hence its negation.
    auto result = test::runInChild(home.env, [&] {
        int bad = 0;
        bad += !FileKinds::trashable(h + "/Downloads/big.iso");
        bad += FileKinds::trashable(h + "/Pictures/Photos Library.photoslibrary");
        bad += FileKinds::trashable(h);
        bad += FileKinds::trashable(h + "/Downloads/.");  // the remover refuses it
        bad += FileKinds::trashable(t.path("outside.iso"));
        return bad;
    });
    EXPECT_EQ(result.status, 0);
}

}  // namespace
}  // namespace kestrova
