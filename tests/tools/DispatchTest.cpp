/*
 * Checks how a command line picks its job and how report text is shaped before it is printed.
 * Dispatch gets closures that note which job was called and with what, and the tests compare that
 * note, the handled flag and the exit status with tables. The other tests call the report helpers
 * directly. Padding, counting and tails share one measure: a combined character counts as one, and
 * an escaped control character counts as the characters it is printed with.
 */
#include "tools/Report.h"
#include "tools/Tools.h"

#include <gtest/gtest.h>

using namespace kestrova;

namespace {

// Jobs that only record which one ran and with what.
struct Recorder {
    // Stays empty when no job was called, which the tests read as "the application starts".
    std::string ran;
    // Makes the five reports, the icon and the disk image background fail; render, the self-test
    // and the actions do not look at it.
    bool reportsFail = false;
    // The closures keep a pointer to this Recorder, so it must outlive the dispatch call that runs
    // them.
    Tools::Jobs jobs() {
        Tools::Jobs j;
        // The inner lambda copies the name, since it runs long after this call has returned. It
        // reads reportsFail when it runs, not when it is made.
        auto report = [this](const char* name) {
            return [this, name] {
                ran = name;
                return !reportsFail;
            };
        };
        j.scanReport = report("scan");
        j.speedReport = report("speed");
        j.projectsReport = report("projects");
        j.growthReport = report("growth");
        j.storageReport = report("storage");
        // The flag is written into the record, so a table row can tell a render with growth from
        // one without.
        j.render = [this](const std::string& f, bool g) {
            ran = "render:" + f + (g ? ":growth" : ":nogrowth");
            return true;
        };
        j.makeIcon = [this](const std::string& f) {
            ran = "icon:" + f;
            return !reportsFail;
        };
        j.dmgBackground = [this](const std::string& f) {
            ran = "dmg:" + f;
            return !reportsFail;
        };
        // Fails on the folder name "bad" instead of on reportsFail, so one table can hold both
        // exit statuses of the self-test.
        j.selftest = [this](const std::string& f) {
            ran = "selftest:" + f;
            return f != "bad";
        };
        j.testActions = [this] {
            ran = "actions";
            return true;
        };
        return j;
    }
};

// The place on the command line does not decide between two reports: --growth and --scan give
// "scan" in either order. An option that lacks its folder is passed over, so "--render --scan"
// still runs the scan, while "--render" alone leaves nothing to run.
TEST(Dispatch, OptionOrderAndFolders) {
    const struct {
        std::vector<std::string> args;
        std::string ran;  // empty: the application starts
        // Unset means dispatch gives no status of its own: a report that succeeds is handled
        // without one, while the self-test and the actions give 0 or 1.
        std::optional<int> exit;
    } cases[] = {
        {{"kestrova"}, "", {}},
        {{"kestrova", "--growth", "--scan"}, "scan", {}},
        {{"kestrova", "--scan", "--growth"}, "scan", {}},
        {{"kestrova", "--storage", "--speed"}, "speed", {}},
        {{"kestrova", "--projects"}, "projects", {}},
        {{"kestrova", "--render"}, "", {}},
        {{"kestrova", "--render", "--scan"}, "scan", {}},
        {{"kestrova", "--render", "/tmp/out"}, "render:/tmp/out:growth", {}},
        {{"kestrova", "--no-growth", "--render", "/tmp/out"}, "render:/tmp/out:nogrowth", {}},
        {{"kestrova", "--render", "/tmp/out", "--no-growth"}, "render:/tmp/out:nogrowth", {}},
        {{"kestrova", "--no-growth"}, "", {}},
        // A folder argument that looks like an option is no folder.
        {{"kestrova", "--render", "--no-growth", "out"}, "", {}},
        {{"kestrova", "--make-icon", "icons", "--dmg-background", "bg"}, "icon:icons", {}},
        {{"kestrova", "--dmg-background", "bg"}, "dmg:bg", {}},
        {{"kestrova", "--selftest", "/tmp/st"}, "selftest:/tmp/st", 0},
        {{"kestrova", "--selftest", "bad"}, "selftest:bad", 1},
        {{"kestrova", "--selftest"}, "", {}},
        {{"kestrova", "--test-actions", "--selftest", "x"}, "selftest:x", 0},
        {{"kestrova", "--test-actions"}, "actions", 0},
        {{"kestrova", "--background"}, "", {}},
        {{"--scan"}, "scan", {}},  // the program path is compared like any element
    };
    for (const auto& c : cases) {
        // A new Recorder for each row, or the job of the row before would still stand in ran when
        // nothing is called.
        Recorder rec;
        const auto d = Tools::dispatch(c.args, rec.jobs());
        std::string joined;
        for (const auto& a : c.args) joined += a + " ";
        EXPECT_EQ(rec.ran, c.ran) << joined;
        // Handled must agree with the record: true exactly when a job was called.
        EXPECT_EQ(d.handled, !c.ran.empty()) << joined;
        EXPECT_EQ(d.exitStatus, c.exit) << joined;
    }
}

// Success leaves the status of these jobs unset, as the table above shows, so failure is the case
// that must set it.
TEST(Dispatch, AFailedReportEndsWithStatusOne) {
    const std::vector<std::vector<std::string>> runs{{"--scan"},        {"--speed"},   {"--projects"},
                                                     {"--growth"},      {"--storage"}, {"--make-icon", "icons"},
                                                     {"--dmg-background", "bg"}};
    for (const auto& args : runs) {
        const std::string option = args[0];
        Recorder rec;
        rec.reportsFail = true;
        std::vector<std::string> line{"kestrova"};
        line.insert(line.end(), args.begin(), args.end());
        const auto d = Tools::dispatch(line, rec.jobs());
        EXPECT_TRUE(d.handled) << option;
        EXPECT_EQ(d.exitStatus, 1) << option;
    }
}

// The value is simply the next element, even "-x". Refusing a folder that looks like an option is
// therefore not done here, though dispatch does refuse it. An option at the end and an option that
// is absent both give nullopt.
TEST(Dispatch, ValueAfter) {
    const std::vector<std::string> args{"k", "--render", "a", "--render", "b", "--make-icon"};
    EXPECT_EQ(Tools::valueAfter(args, "--render"), "a");  // the first occurrence
    EXPECT_EQ(Tools::valueAfter(args, "--make-icon"), std::nullopt);
    EXPECT_EQ(Tools::valueAfter(args, "--selftest"), std::nullopt);
    EXPECT_EQ(Tools::valueAfter({"k", "--render", "-x"}, "--render"), "-x");
}

// Width counts grapheme clusters, not bytes or code points. Text that fits is filled with spaces;
// longer text keeps width - 1 clusters and gets the ellipsis: "abcdefgh" at 5 becomes four letters
// and the mark, while "abcde" fits uncut. A family joined by U+200D is one cluster, and so is a
// flag made of two regional indicators, so the last row has four clusters for two places.
TEST(Pad, GraphemeClusters) {
    const struct {
        std::string in;
        int width;
        std::string out;
    } cases[] = {
        {"abc", 5, "abc  "},
        {"abcdefgh", 5, "abcd\u2026"},
        {"abcde", 5, "abcde"},
        {"", 3, "   "},
        {"e\u0301te\u0301", 4, "e\u0301te\u0301 "},  // combining accents are one character each
        {"caf\u00e9s!", 5, "caf\u00e9\u2026"},
        {"\U0001F468\u200D\U0001F469\u200D\U0001F467x", 3, "\U0001F468\u200D\U0001F469\u200D\U0001F467x "},
        {"\U0001F468\u200D\U0001F469\u200D\U0001F467abc", 3,
         "\U0001F468\u200D\U0001F469\u200D\U0001F467a\u2026"},
        {"\U0001F1E9\U0001F1EA\U0001F1EB\U0001F1F7xy", 2, "\U0001F1E9\U0001F1EA\u2026"},
    };
    for (const auto& c : cases) EXPECT_EQ(Report::pad(c.in, c.width), c.out) << c.in;
    EXPECT_EQ(Report::characters("e\u0301"), 1);
}

// Names that hold control characters are printed visibly, never raw.
TEST(Report, ControlCharactersAreShownEscaped) {
    // Some literals are split because a hex escape takes in every hex digit after it: "\x07b"
    // would be one character, not BEL and "b". The string with a NUL is given its length, or it
    // would end at "nul".
    const struct {
        std::string in, out;
    } cases[] = {
        {"a\x1b]0;title\x07"
         "b",
         "a\\e]0;title\\ab"},
        {"row\nFORGED\r\n", "row\\nFORGED\\r\\n"},
        {"tab\there", "tab\\there"},
        {std::string("nul\0x", 5), "nul\\x00x"},
        {"\x01\x1f\x7f", "\\x01\\x1f\\x7f"},
        {"c1 \xC2\x9B"
         "2J \xC2\x85",
         "c1 \\x9b2J \\x85"},                 // CSI and NEL as code points
        {"raw \x9b byte", "raw \\x9b byte"},  // not UTF-8: never raw
        {"caf\u00e9 \u00a0 \u2026 e\u0301", "caf\u00e9 \u00a0 \u2026 e\u0301"},
        // Direction controls would reverse the name and the rest of the row.
        {"\u202etail", "\\u202etail"},
        {"a\u202ab\u202bc\u202cd\u202de", "a\\u202ab\\u202bc\\u202cd\\u202de"},
        {"\u2066x\u2067y\u2068z\u2069", "\\u2066x\\u2067y\\u2068z\\u2069"},
        {"l\u200er\u200f", "l\\u200er\\u200f"},
        // So would the Arabic letter mark ("12-34" as "34-12"); separators cut
        // the name, and the other format characters hide what no one sees.
        {"12\u061c-34", "12\\u061c-34"},
        {"a\u2028b\u2029c", "a\\u2028b\\u2029c"},
        {"\u200bx\ufeffy\u2060z\u2064", "\\u200bx\\ufeffy\\u2060z\\u2064"},
        {"\u206a\u206b\u206c\u206d\u206e\u206f", "\\u206a\\u206b\\u206c\\u206d\\u206e\\u206f"},
        {"\ufff9a\ufffab\ufffb", "\\ufff9a\\ufffab\\ufffb"},
        {"soft\u00adhyphen \u0600\u0605\u06dd\u070f\u0890\u08e2\u180e",
         "soft\\xadhyphen \\u0600\\u0605\\u06dd\\u070f\\u0890\\u08e2\\u180e"},
        {"\U000110BD\U0001343F\U0001BCA3\U0001D173\U000E0001t\U000E0067\U000E007F",
         "\\U000110bd\\U0001343f\\U0001bca3\\U0001d173\\U000e0001t\\U000e0067\\U000e007f"},
        // Neighbours stay as they are, and so do the joiners, which shape the
        // letters beside them and hold emoji sequences together.
        {"\u00ac\u00ae\u0606\u200a\u2010\u2027\u202f\u205f\u2065\u2070\ufffc",
         "\u00ac\u00ae\u0606\u200a\u2010\u2027\u202f\u205f\u2065\u2070\ufffc"},
        {"\u0645\u06cc\u200c\u062e\u0648\u0627\u0647\u0645 \U0001F468\u200D\U0001F469",
         "\u0645\u06cc\u200c\u062e\u0648\u0627\u0647\u0645 \U0001F468\u200D\U0001F469"},
    };
    for (const auto& c : cases) EXPECT_EQ(Report::visible(c.in), c.out) << c.out;
    // The escape takes six places and "t" the seventh, which leaves the eighth for the ellipsis.
    EXPECT_EQ(Report::pad("\u202etail", 8), "\\u202et\u2026") << "measured as written";
}

// A column is measured after escaping, and a cut never splits an escape: a
// half escape would read as a different character.
TEST(Pad, EscapesAreMeasuredAndNeverCut) {
    // Two DELs at width 6 show the rule: each escape takes four places and five are free before
    // the mark, so the second is dropped whole. That gives 4 + 1 = 5, and a space fills the
    // column.
    const struct {
        std::string in;
        int width;
        std::string out;
    } cases[] = {
        {"a\x1b", 3, "a\\e"},
        {"a\x1b", 5, "a\\e  "},
        {"ab\x1b", 3, "ab\u2026"},
        {"a\x1b"
         "bc",
         3, "a\u2026 "},  // the escape would straddle the cut
        {"\x1b[2J", 4, "\\e[\u2026"},
        {"\x7f\x7f", 6, "\\x7f\u2026 "},
        {"x\ny", 4, "x\\ny"},
    };
    for (const auto& c : cases) EXPECT_EQ(Report::pad(c.in, c.width), c.out) << c.out;
    // One for "a" and two for the escape "\\e".
    EXPECT_EQ(Report::characters("a\x1b"), 3);
}

// The end of a long path, counted like a column and never starting inside an
// escape or a character.
TEST(Tail, LastCharactersWithoutAMark) {
    // The count is an upper limit, and nothing is filled up to it. "/a\\e/b" cut to its last three
    // would begin with the "e" of the escape, so just "/b" is left; with four the escape fits
    // whole.
    const struct {
        std::string in;
        int count;
        std::string out;
    } cases[] = {
        {"/usr/bin/node", 60, "/usr/bin/node"},
        {"/usr/bin/node", 4, "node"},
        {"/caf\u00e9/e\u0301x", 3, "/e\u0301x"},
        {"/a\x1b/b", 3, "/b"},  // "\\e" would straddle the start
        {"/a\x1b/b", 4, "\\e/b"},
        {"abc", 0, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(Report::tail(c.in, c.count), c.out) << c.in;
}

TEST(ReportConventions, StableSortAndSeconds) {
    struct Row {
        std::string id;
        long size;
    };
    std::vector<Row> rows{{"a", 5}, {"b", 9}, {"c", 5}, {"d", 9}, {"e", 1}};
    // Largest first, and rows of equal size keep their order: b and d (9), then a and c (5), then
    // e.
    Report::sortBySize(rows);
    std::string order;
    for (const auto& r : rows) order += r.id;
    EXPECT_EQ(order, "bdace");
    // 1.25 is exact in binary, so the tie goes to the even digit and gives 1.2. The double nearest
    // to 0.05 lies slightly above it and rounds up to 0.1.
    EXPECT_EQ(Report::seconds(1.25), "1.2");
    EXPECT_EQ(Report::seconds(0.05), "0.1");
    EXPECT_EQ(Report::seconds(12), "12.0");
}

}  // namespace
