/*
 * Table-driven checks of how a finding turns into a glyph, a tint and short texts. Each table row
 * builds a CleanItem through finding(), hands it to the static FindingLook functions and compares
 * the answer with the values written in the row. The first table pins an ordered list of rules
 * that look at the id, the note or the name; the last one pins what is read out of the note.
 * Between them, the glyph names FindingLook can hand out are looked up in the Glyphs registry, so
 * a new symbol has to be added in both places.
 */
#include "ui/clean/FindingLook.h"
#include "ui/design/Glyphs.h"

#include <QString>

#include <gtest/gtest.h>

namespace kestrova {
namespace {

// Fills the three texts and leaves the other fields of CleanItem at their defaults. The note is
// empty unless given, so a row without one is decided by id and name.
CleanItem finding(std::string id, std::string name, std::string note = {}) {
    CleanItem i;
    i.id = std::move(id);
    i.name = std::move(name);
    i.note = std::move(note);
    return i;
}

// Expected tints that the rows give as hex values instead of Palette entries. Changing either
// colour in FindingLook means changing it here too.
constexpr Color browserBlue = Color::hex(0x5B9BF8);
constexpr Color lilac = Color::hex(0xA48BFA);

// The number in front of each label is the rank of the rule the row aims at. Rows that fit two
// rules pin the order: a "project:" id named "Google Chrome" gets the folder of rule 1, not the
// globe of rule 15, and "Code npm helper" stops at rule 18 before npm is tried in 19. Near misses
// pin how strict a rule is: "claude-vm-old" is not the exact id of rule 3, so its name decides and
// gives the sparkle, while "uvx" lacks the blank after "uv" and ends at the slate box of rule 22.
TEST(FindingLook, RulesInOrderFirstMatchWins) {
    const struct {
        const char* what;
        CleanItem item;
        std::string_view symbol;
        Color tint;
    } cases[] = {
        {"1 project, whatever the name", finding("project:/home/me/code/app", "Google Chrome"), "folder",
         Palette::indigo},
        {"2 download installer", finding("download:a.iso", "a.iso", "Installer · 2 GB"), "opticaldisc",
         Palette::rose},
        {"2 download video", finding("download:b", "b", "Video"), "film", Palette::rose},
        {"2 download archive", finding("download:c", "c", "Archive of photos"), "doc.zipper", Palette::rose},
        {"2 download app", finding("download:d", "d", "App image"), "app.dashed", Palette::rose},
        {"2 download folder", finding("download:e", "e", "Folder · 3 files"), "folder", Palette::rose},
        {"2 download other note", finding("download:f", "f", "Spreadsheet"), "doc", Palette::rose},
        {"2 download note tested, not the name", finding("download:g", "Installer", "installer"), "doc",
         Palette::rose},
        {"3 claude-vm exactly", finding("claude-vm", "VM bundle"), "display", Palette::claude},
        {"3 longer id falls through to the name", finding("claude-vm-old", "Claude VM"), "sparkle",
         Palette::claude},
        {"3 longer id, plain name", finding("claude-vm2", "disk image"), "shippingbox", Palette::slate},
        {"4 -model suffix", finding("whisper-model", "Speech"), "cpu", browserBlue},
        {"5 node:", finding("node:18", "Old Node"), "terminal", Palette::mint},
        {"6 models:", finding("models:llama", "Llama"), "cube", Palette::claude},
        {"7 pnpm-store", finding("pnpm-store-v3", "pnpm store"), "square.stack.3d.up", Palette::pink},
        {"8 docker", finding("docker", "Docker data"), "shippingbox", Palette::slate},
        {"9 ios-backups", finding("ios-backups", "Phone backups"), "iphone", Palette::rose},
        {"10 any xcode id", finding("xcode-archives", "Archives"), "hammer", Palette::teal},
        {"10 sim-caches", finding("sim-caches", "Caches"), "hammer", Palette::teal},
        {"10 device-support", finding("device-support", "Support"), "hammer", Palette::teal},
        {"11 simulators", finding("simulators", "Simulators"), "iphone", Palette::teal},
        {"12 logs", finding("logs", "Logs"), "doc.text", Palette::slate},
        {"13 brew", finding("brew", "Homebrew downloads"), "mug", Palette::mint},
        {"14 update files", finding("u", "Chrome Update Files"), "arrow.down.to.line", Palette::slate},
        {"15 Google Chrome", finding("c1", "Google Chrome"), "globe", browserBlue},
        {"15 playwright", finding("c2", "Playwright browsers"), "globe", browserBlue},
        {"16 Microsoft Teams", finding("t", "Microsoft Teams"), "bubble.left", lilac},
        {"16 telegram", finding("t2", "Telegram cache"), "bubble.left", lilac},
        {"17 Claude Code, not the editor", finding("cc", "Claude Code"), "sparkle", Palette::claude},
        {"17 openai", finding("o", "OpenAI cache"), "sparkle", Palette::claude},
        {"18 code", finding("vs", "VS Code"), "chevron.left.forwardslash.chevron.right", Palette::teal},
        {"18 code before npm", finding("vs2", "Code npm helper"), "chevron.left.forwardslash.chevron.right",
         Palette::teal},
        {"18 jetbrains", finding("jb", "JetBrains caches"), "chevron.left.forwardslash.chevron.right",
         Palette::teal},
        {"19 npm", finding("n", "npm cache"), "shippingbox", Palette::pink},
        {"19 pnpm meets npm", finding("p", "pnpm cache"), "shippingbox", Palette::pink},
        {"19 uv with blank", finding("uv", "uv cache"), "shippingbox", Palette::pink},
        {"19 uv without blank", finding("uv2", "uvx"), "shippingbox", Palette::slate},
        {"19 go build", finding("g", "Go build cache"), "shippingbox", Palette::pink},
        {"20 node", finding("nd", "Node headers"), "terminal", Palette::mint},
        {"20 prisma", finding("pr", "Prisma engines"), "terminal", Palette::mint},
        {"21 spotify", finding("s", "Spotify"), "waveform", Palette::rose},
        {"21 music", finding("m", "Apple Music"), "waveform", Palette::rose},
        {"22 nothing matches", finding("thumbnails", "Thumbnails"), "shippingbox", Palette::slate},
    };
    for (const auto& c : cases) {
        // All rows share the same assertions, so the label is what tells a failing row from the
        // others.
        SCOPED_TRACE(c.what);
        const auto k = FindingLook::kind(c.item);
        EXPECT_EQ(k.symbol, c.symbol);
        EXPECT_EQ(k.tint, c.tint);
        // The single getters must agree with kind(); a caller may use either way to ask.
        EXPECT_EQ(FindingLook::symbol(c.item), c.symbol);
        EXPECT_EQ(FindingLook::tint(c.item), c.tint);
    }
}

TEST(FindingLook, EverySymbolIsInTheGlyphRegistry) {
    for (auto s : FindingLook::symbols()) {
        SCOPED_TRACE(std::string(s));
        // A string_view need not end in a zero byte, so the length is passed along with the
        // pointer.
        EXPECT_TRUE(Glyphs::has(QString::fromUtf8(s.data(), qsizetype(s.size()))));
    }
}

// A note is a list of parts split by " · ". The parts "open now" and "changed today" or "changed
// yesterday" move into isOpen and recentLabel and drop out of the short note; the rest is joined
// with commas, so "Cache · 3 apps · old" becomes "Cache, 3 apps, old". Inside a longer part, as in
// "Slack is open now", the words still count as open but the text stays whole. Matching is
// case-sensitive.
TEST(FindingLook, NoteReadings) {
    const struct {
        const char* what;
        std::string note;
        bool open;
        // No value means the note has no change marker, which is distinct from an empty label.
        std::optional<std::string> recent;
        std::string shortNote;
    } cases[] = {
        {"open now plus changed today", "Cache · open now · changed today", true, "Changed today", "Cache"},
        {"changed yesterday", "Build output · changed yesterday", false, "Changed yesterday", "Build output"},
        {"three parts", "Cache · 3 apps · old", false, std::nullopt, "Cache, 3 apps, old"},
        {"no separator", "Just a note", false, std::nullopt, "Just a note"},
        {"capital C is no marker", "Changed today", false, std::nullopt, "Changed today"},
        {"today beats yesterday", "x · changed yesterday · changed today", false, "Changed today", "x"},
        {"open now anywhere", "Slack is open now", true, std::nullopt, "Slack is open now"},
        {"empty", "", false, std::nullopt, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Id and name are the same in each row, so a difference in the result can come from the
        // note alone.
        const CleanItem i = finding("x", "x", c.note);
        EXPECT_EQ(FindingLook::isOpen(i), c.open);
        EXPECT_EQ(FindingLook::recentLabel(i), c.recent);
        EXPECT_EQ(FindingLook::shortNote(i), c.shortNote);
    }
}

}  // namespace
}  // namespace kestrova
