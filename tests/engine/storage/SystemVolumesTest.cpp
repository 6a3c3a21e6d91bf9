/*
 * Checks how SystemVolumes turns the property list text of an APFS listing into named rows and one
 * VM byte total. A fixture file supplies a full listing, while small listings glued together from
 * strings isolate single rules. Text that cannot be read as a listing gives no result at all,
 * which the tests keep apart from a valid listing that yields zero rows. The last test puts the
 * exit status in front of the parser: a non-zero status gives no result, whatever the text says.
 */
#include "engine/storage/SystemVolumes.h"

#include "platform/AtomicFile.h"

#include <gtest/gtest.h>

namespace kestrova {
namespace {

// A failed read is only recorded, because ASSERT macros return without a value and cannot be used
// in a function that returns a string. The calling test carries on with whatever text holds.
std::string fixture() {
    std::string text;
    EXPECT_TRUE(AtomicFile::read(
        std::string(KESTROVA_SOURCE_DIR "/tests/engine/storage/fixtures/apfs-list.plist"), text));
    return text;
}

// The argument goes in as raw markup, so a case can put something other than an array under
// Containers.
std::string listing(const std::string& containers) {
    return "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>Containers</key>" + containers +
           "</dict></plist>";
}

// Each character of roles is a digit that indexes names: "03" gives the roles System and Preboot,
// in that order. Only '0' to '4' are valid, since nothing checks the index. The name is inserted
// without XML escaping.
std::string volume(const std::string& roles, const std::string& size, const std::string& name = "") {
    std::string v = "<dict><key>Roles</key><array>";
    for (char c : roles) {
        static const char* names[] = {"System", "Data", "VM", "Preboot", "Other"};
        v += "<string>" + std::string(names[c - '0']) + "</string>";
    }
    v += "</array>";
    // An empty size leaves the key out altogether, which is a different input from a size of "0".
    if (!size.empty()) v += "<key>CapacityInUse</key><integer>" + size + "</integer>";
    if (!name.empty()) v += "<key>Name</key><string>" + name + "</string>";
    return v + "</dict>";
}

TEST(SystemVolumesParse, FixtureWithRolesExternalAndEmptyContainers) {
    auto v = SystemVolumes::parseApfsList(fixture());
    ASSERT_TRUE(v);
    // Tuples let the whole list be compared at once, including its order and whether a detail is
    // absent.
    std::vector<std::tuple<std::string, std::string, std::int64_t, std::optional<std::string>>> rows;
    for (const auto& r : v->macOS) {
        EXPECT_TRUE(r.isFolder);
        EXPECT_FALSE(r.reveal);
        EXPECT_FALSE(r.revealPath());
        rows.emplace_back(r.name, r.path, r.bytes, r.detail);
    }
    using Row = decltype(rows)::value_type;
    // Name and path follow from the volume's role, while the detail carries its own name: the
    // System volume shows as "The system" with "Macintosh HD" beside it. A nullopt detail means no
    // name was given.
    const std::vector<Row> expected{
        {"The system", "volume:System", 11213848576, "Macintosh HD"},
        {"Startup files", "volume:Preboot", 6442450944, "Preboot"},
        {"Update data", "volume:Update", 3221225472, "Update"},
        {"Recovery", "volume:Recovery", 1073741824, "Recovery"},
        {"Security data", "volume:xART", 6000000, std::nullopt},
    };
    EXPECT_EQ(rows, expected);
    // Both VM volumes of the startup container; not the external one.
    EXPECT_EQ(v->vm, 2147483648 + 1000);
}

TEST(SystemVolumesParse, Cases) {
    // A container counts only if it has both System and Data: "03" has System and Preboot but no
    // Data, so it gives no rows. In the last case the System sizes 5 and 6 give one row per
    // container, and the VM volume of 3 makes the total.
    struct Case {
        const char* name;
        std::string text;
        bool result;
        std::size_t rows;
        std::int64_t vm;
    } cases[] = {
        {"empty containers", listing("<array/>"), true, 0, 0},
        {"no bootable container",
         listing("<array><dict><key>Volumes</key><array>" + volume("0", "5") + volume("2", "9") +
                 "</array></dict></array>"),
         true, 0, 0},
        {"system without data",
         listing("<array><dict><key>Volumes</key><array>" + volume("03", "5") + "</array></dict></array>"),
         true, 0, 0},
        {"system of size 0 gives no row",
         listing("<array><dict><key>Volumes</key><array>" + volume("0", "0") + volume("1", "7") +
                 "</array></dict></array>"),
         true, 0, 0},
        {"unknown role then Preboot",
         listing("<array><dict><key>Volumes</key><array>" + volume("43", "5") + volume("01", "7") +
                 "</array></dict></array>"),
         true, 2, 0},
        {"missing size counts 0",
         listing("<array><dict><key>Volumes</key><array>" + volume("0", "") + volume("1", "7") +
                 volume("2", "") + "</array></dict></array>"),
         true, 0, 0},
        {"containers missing", "<plist version=\"1.0\"><dict><key>Other</key><array/></dict></plist>", false,
         0, 0},
        {"containers not an array", listing("<string>x</string>"), false, 0, 0},
        {"top level not a dict", "<plist version=\"1.0\"><array/></plist>", false, 0, 0},
        {"empty", "", false, 0, 0},
        {"not a plist", "Error: diskutil not found", false, 0, 0},
        {"truncated", fixture().substr(0, 900), false, 0, 0},
        {"second container also read",
         listing("<array><dict><key>Volumes</key><array>" + volume("0", "5") + volume("1", "1") +
                 "</array></dict><dict><key>Volumes</key><array>" + volume("01", "6") + volume("2", "3") +
                 "</array></dict></array>"),
         true, 2, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto v = SystemVolumes::parseApfsList(c.text);
        // A mismatch here ends the whole test, so the cases after it do not run.
        ASSERT_EQ(bool(v), c.result);
        // An expected failure has no value to look into, so the row and VM checks must be skipped.
        if (!v) continue;
        EXPECT_EQ(v->macOS.size(), c.rows);
        EXPECT_EQ(v->vm, c.vm);
    }
}

TEST(SystemVolumesParse, UnknownFirstRoleStillFindsKnownOne) {
    auto v = SystemVolumes::parseApfsList(listing("<array><dict><key>Volumes</key><array>" +
                                                  volume("43", "5", "P") + volume("01", "9") +
                                                  "</array></dict></array>"));
    ASSERT_TRUE(v);
    ASSERT_EQ(v->macOS.size(), 2u);
    EXPECT_EQ(v->macOS[0].path, "volume:System");  // the "01" volume: System is its first known role
    EXPECT_EQ(v->macOS[1].name, "Startup files");
    EXPECT_EQ(v->macOS[1].detail, std::optional<std::string>("P"));
}

TEST(SystemVolumesRun, ExitStatusAndPlatform) {
    // The fixture parses well, so only the status of 1 can cause the refusal; the same text with
    // status 0 is accepted below.
    EXPECT_FALSE(SystemVolumes::fromDiskUtility(1, fixture()));
    EXPECT_FALSE(SystemVolumes::fromDiskUtility(-1, ""));
    EXPECT_TRUE(SystemVolumes::fromDiskUtility(0, fixture()));
    // No APFS listing on this platform.
    EXPECT_FALSE(SystemVolumes::current());
}

}  // namespace
}  // namespace kestrova
