/*
 * Pins the words, figures and choices that ProjectsText derives from project cards, with no
 * window, model or disk behind them. Small builders make cards and leftovers, the tests change the
 * fields they are about, and results are compared whole, often as finished sentences. Where a test
 * walks a table, a trace or a streamed value helps to tell which row failed. Text that speaks of
 * age or days is given the constant `now`, so the results do not depend on when the tests run.
 */
#include "tests/support/ScopedTz.h"
#include "ui/projects/ProjectsText.h"

#include <gtest/gtest.h>

#include <ostream>
#include <tuple>

namespace kestrova {

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ChipSpec and outside the unnamed one. It makes a failed chip comparison readable; an absent
// symbol or mono text prints as "-".
inline void PrintTo(const ChipSpec& c, std::ostream* os) {
    *os << "Chip{" << c.text << " | " << (c.symbol ? *c.symbol : "-") << " | "
        << (c.style == ChipStyle::warn ? "warn" : "plain") << (c.live ? " live" : "") << " | "
        << (c.mono ? *c.mono : "-") << "}";
}

namespace {

namespace T = ProjectsText;

constexpr std::int64_t MB = 1'000'000;
constexpr Date now = 1'805'277'600;  // Wed 17 Mar 2027, 10:00 UTC

// Sets only the id, name, apps and older flag; a test adds the rest. App ids sit under the card's:
// withApps("web", 2) gives /home/u/web/a0 and /home/u/web/a1, named a0 and a1.
ProjectCard withApps(const std::string& name, int apps, bool older = false) {
    ProjectCard c;
    c.id = "/home/u/" + name;
    c.name = name;
    for (int i = 0; i < apps; ++i) {
        ProjectApp a;
        a.id = c.id + "/a" + std::to_string(i);
        a.name = "a" + std::to_string(i);
        c.apps.push_back(a);
    }
    c.isOlder = older;
    return c;
}

Leftover tree(std::int32_t id, const std::string& label, Date started, std::int64_t memory = 0) {
    return Leftover(id, {id}, label, "/home/u/web", "web", started, memory);
}

// Turns rows of card indexes into text that is easy to read in a failure: {{0, 1}, {2}} becomes
// "C1 C2" and "C3". The indexes are used unchecked, so the rows must come from the same cards.
std::vector<std::string> names(const std::vector<ProjectCard>& cards, const std::vector<std::vector<std::size_t>>& rows) {
    std::vector<std::string> out;
    for (const auto& row : rows) {
        std::string line;
        for (std::size_t i : row) line += (line.empty() ? "" : " ") + cards[i].name;
        out.push_back(line);
    }
    return out;
}

// Order comes first, pairing second: a card of one or two apps shares a row only with a compact
// card directly after it. A full card, with three apps or five here, breaks the chain, so in C1 F1
// C2 C3 the first card stays alone though C2 would fit. An older card counts as compact even with
// four apps.
TEST(ProjectsRows, CompactCardsPairFullCardsStandAlone) {
    const auto C = [](const std::string& n) { return withApps(n, 1); };
    const auto F = [](const std::string& n) { return withApps(n, 3); };
    const struct {
        const char* what;
        std::vector<ProjectCard> cards;
        std::vector<std::string> rows;
    } cases[] = {
        {"C1 C2 C3", {C("C1"), C("C2"), C("C3")}, {"C1 C2", "C3"}},
        {"C1 F1 C2 C3", {C("C1"), F("F1"), C("C2"), C("C3")}, {"C1", "F1", "C2 C3"}},
        {"F1 F2", {F("F1"), F("F2")}, {"F1", "F2"}},
        {"no cards", {}, {}},
        {"1 2 5 1 apps", {withApps("one", 1), withApps("two", 2), withApps("five", 5), withApps("last", 1)},
         {"one two", "five", "last"}},
        {"older with 4 apps is compact", {withApps("older", 4, true), F("F1")}, {"older", "F1"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(names(c.cards, T::rows(c.cards)), c.rows);
    }
}

// Of the five rows only the last wants a partner: it holds one card, with no more than two apps.
// Row "last older4" is already a pair, and "five" and "F" are full cards.
TEST(ProjectsRows, ALoneCardOfTwoAppsOrFewerKeepsHalfTheRow) {
    const std::vector<ProjectCard> cards{withApps("one", 1), withApps("two", 2), withApps("five", 5),
                                         withApps("last", 1), withApps("older4", 4, true),
                                         withApps("F", 3), withApps("older2", 2, true)};
    const auto rows = T::rows(cards);
    ASSERT_EQ(names(cards, rows), (std::vector<std::string>{"one two", "five", "last older4", "F", "older2"}));
    std::vector<bool> partners;
    for (const auto& row : rows) partners.push_back(T::wantsPartner(cards, row));
    EXPECT_EQ(partners, (std::vector<bool>{false, false, false, false, true}));
    // The older card of 4 alone spans the row.
    const std::vector<ProjectCard> alone{withApps("older4", 4, true)};
    EXPECT_FALSE(T::wantsPartner(alone, {0}));
}

// The last two values are the scales: the largest memory and the largest build of a single card,
// with 1 as the floor so that dividing by them is defined even for no cards or empty ones.
TEST(ProjectsFigures, SumsAndScalesNeverBelowOne) {
    EXPECT_EQ(T::figures({}), (T::Figures{0, 0, 0, 0, 1, 1}));
    std::vector<ProjectCard> zero(2);
    EXPECT_EQ(T::figures(zero), (T::Figures{0, 0, 0, 0, 1, 1}));

    ProjectCard a = withApps("a", 0), b = withApps("b", 0);
    a.running = true;
    a.memory = 100 * MB;
    a.leftovers = {tree(1, "vite dev", now, 50 * MB)};
    a.build = 20 * MB;
    b.build = 300 * MB;
    b.leftovers = {tree(2, "x", now), tree(3, "y", now)};
    // One card runs and there are 1 + 2 leftovers. Memory is 100 + 50 = 150 MB, since leftovers
    // count with their project, and builds are 20 + 300 = 320 MB. The scales take the larger card
    // each time: 150 MB from a and 300 MB from b.
    EXPECT_EQ(T::figures({a, b}), (T::Figures{1, 3, 150 * MB, 320 * MB, 150 * MB, 300 * MB}));
    EXPECT_EQ(T::memoryValue(a), "150 MB");
}

TEST(ProjectsHeader, ChipsByCountsAndTheFirstScan) {
    ProjectCard running = withApps("a", 0);
    running.running = true;
    running.memory = 2'400 * MB;
    running.build = 1'200 * MB;
    ProjectCard one = withApps("b", 0);
    one.leftovers = {tree(1, "x", now)};
    ProjectCard two = one;
    two.leftovers.push_back(tree(2, "y", now));
    const auto texts = [](const std::vector<ChipSpec>& chips) {
        std::vector<std::string> out;
        for (const auto& c : chips) out.push_back(c.text);
        return out;
    };
    // Zero running still gets a chip, while zero leftovers get none, so the positions of the later
    // chips shift with the leftovers.
    EXPECT_EQ(T::headerChips({}, true),
              (std::vector<ChipSpec>{{"0 running", std::nullopt, ChipStyle::plain, false},
                                     {"0 bytes memory", "memorychip"},
                                     {"0 bytes build folders", "shippingbox"}}));
    EXPECT_EQ(texts(T::headerChips({running, one}, true)),
              (std::vector<std::string>{"1 running", "1 leftover", "2.4 GB memory", "1.2 GB build folders"}));
    EXPECT_TRUE(T::headerChips({running}, true)[0].live);
    EXPECT_EQ(T::headerChips({two}, true)[1], (ChipSpec{"2 leftovers", "custom.ghost", ChipStyle::warn}));
    // With false the build chip says it is measuring even though the card already carries 1.2 GB,
    // so an unfinished sum is not shown.
    EXPECT_EQ(texts(T::headerChips({running}, false)).back(), "Measuring build folders");
    for (const auto& [busy, scanning, line] : std::vector<std::tuple<bool, bool, std::string>>{
             {true, false, "Finding your projects"},
             {false, true, "Finding your projects"},
             {true, true, "Finding your projects"},
             {false, false, "No projects found in your folders yet."}}) {
        EXPECT_EQ(T::waitingLine(busy, scanning), line) << busy << scanning;
        EXPECT_EQ(T::waiting(busy, scanning), busy || scanning);
    }
}

TEST(ProjectCardLook, AccentTileColumnsAndValues) {
    EXPECT_EQ(T::nameHash("abc"), 30'818);
    const auto accent = [](const std::string& name, bool older = false) {
        return T::accent(withApps(name, 0, older));
    };
    EXPECT_EQ(accent("abc"), Palette::rose);
    EXPECT_EQ(accent(""), Palette::indigo);
    EXPECT_EQ(accent("abc", true), Palette::slate);
    EXPECT_EQ(accent("web"), accent("web"));

    EXPECT_EQ(T::tileText(withApps("Web", 0)), "w");
    // The first letter here takes two bytes in UTF-8. Cutting after one byte would leave half a
    // character, so the name has to be cut and lowered as characters.
    EXPECT_EQ(T::tileText(withApps("\xC3\x89toile", 0)), QString::fromUtf8("\xC3\xA9"));
    EXPECT_EQ(T::tileText(withApps("", 0)), "");
    ProjectCard older = withApps("Older projects", 5, true);
    EXPECT_EQ(T::tileText(older), "5");
    EXPECT_EQ(T::columns(older), 2);
    EXPECT_EQ(T::columns(withApps("two", 2)), 2);
    EXPECT_EQ(T::columns(withApps("three", 3)), 3);

    for (const auto& [in, out] : std::vector<std::pair<double, double>>{{-0.5, 0}, {0, 0}, {0.4, 0.4}, {1, 1}, {3, 1}})
        EXPECT_EQ(T::clampFraction(in), out) << in;

    ProjectCard c = withApps("c", 0);
    EXPECT_EQ(T::memoryValue(c), "none");
    EXPECT_EQ(T::buildValue(c, true), "none");
    c.build = 5 * MB;
    // Until the measuring is done the value is an ellipsis, though the card already holds 5 MB;
    // "none" above is for a measured zero.
    EXPECT_EQ(T::buildValue(c, false), "\u2026");
    EXPECT_EQ(T::buildValue(c, true), "5 MB");
}

TEST(SharedInsightText, WordsBarsAndButton) {
    const SharedPackages three{"shop", 3, 412, 1'930 * MB, 690 * MB};
    EXPECT_EQ(T::insightHeadline(three), "Three shop apps carry the same 412 packages");
    EXPECT_EQ(T::insightSecondLine(three), "One shared workspace would keep a single copy instead of three.");
    EXPECT_EQ(T::insightExplanation(three),
              (std::vector<T::Run>{{"List the three apps in one workspace file at ", false},
                                   {"shop/", true},
                                   {". npm, pnpm and bun all support it. Shared packages then install once in ", false},
                                   {"shop/node_modules", true},
                                   {" and each app keeps only its own.", false}}));
    // Three is spelled out and 11 stays in digits, at the start of a sentence and inside it. One
    // shared byte out of 900 MB gives a bar width near 0 before the lower limit applies.
    const SharedPackages eleven{"mono", 11, 20, 900 * MB, 1};
    EXPECT_EQ(T::insightHeadline(eleven), "11 mono apps carry the same 20 packages");
    EXPECT_EQ(T::insightSecondLine(eleven), "One shared workspace would keep a single copy instead of 11.");
    EXPECT_EQ(T::insightExplanation(eleven)[0].text, "List the 11 apps in one workspace file at ");
    // A tiny shared copy still shows 6 points; the Today bar fills its area.
    EXPECT_EQ(T::barWidth(140, T::sharedFraction(eleven)), 6);
    EXPECT_EQ(T::barWidth(140, 1), 140);
    EXPECT_EQ(T::sharedFraction({"x", 3, 20, 0, 0}), 0);  // today below 1 divides by 1
    EXPECT_EQ(T::howButton(false), "Show how");
    EXPECT_EQ(T::howButton(true), "Hide");
}

ProjectCard running(int claude, std::vector<int> ports, std::vector<std::string> editors) {
    ProjectCard c = withApps("web", 0);
    c.running = true;
    c.claude = claude;
    c.ports = std::move(ports);
    c.editors = std::move(editors);
    return c;
}

TEST(ProjectCardStatus, PillAndSentence) {
    // Days are told apart in local time, so the zone is fixed; in another zone "today" or the Feb
    // 5 below could fall on a different date.
    test::ScopedTz utc("UTC0");
    ProjectCard idle = withApps("web", 0);
    ProjectCard changedToday = idle;
    changedToday.lastChange = now - 3600;
    ProjectCard changedLong = idle;
    // 40 days back from Mar 17 is Feb 5: 17 days reach Feb 28, and 23 more reach the 5th.
    changedLong.lastChange = now - 40 * 86'400;
    ProjectCard one = idle;
    one.leftovers = {tree(1, "vite dev", now)};
    ProjectCard three = idle;
    // The first leftover holds four processes and still counts as one, so the pill says 3 and not
    // 6.
    three.leftovers = {Leftover(1, {1, 2, 3, 4}, "a", "", "", now, 0), tree(5, "b", now), tree(6, "c", now)};
    ProjectCard runningWithLeftovers = running(0, {}, {});
    runningWithLeftovers.leftovers = three.leftovers;
    // Parts come in the order Claude, servers, editors. The verb is singular only for one part
    // with a count of one. Running outranks leftovers, and when no part can be named the sentence
    // falls back to saying why the build folders stay.
    const struct {
        const char* what;
        ProjectCard card;
        T::Status status;
        std::string pill, sentence;
    } cases[] = {
        {"one Claude", running(1, {}, {}), T::Status::running, "Running", "A Claude session is working here."},
        {"two Claude", running(2, {}, {}), T::Status::running, "Running", "2 Claude sessions are working here."},
        {"server and editor", running(0, {3000}, {"Cursor"}), T::Status::running, "Running",
         "A dev server and Cursor are working here."},
        {"four parts", running(1, {3000, 3001, 5173}, {"Zed", "Xcode"}), T::Status::running, "Running",
         "A Claude session, 3 dev servers, Zed and Xcode are working here."},
        {"one editor", running(0, {}, {"Zed"}), T::Status::running, "Running", "Zed is working here."},
        {"two servers alone", running(0, {3000, 3001}, {}), T::Status::running, "Running",
         "2 dev servers are working here."},
        {"nothing counted", running(0, {}, {}), T::Status::running, "Running",
         "Something is running in this folder, so its build folders stay."},
        {"running with leftovers", runningWithLeftovers, T::Status::running, "Running",
         "Something is running in this folder, so its build folders stay."},
        {"one leftover", one, T::Status::leftovers, "1 leftover",
         "A process is still running after the session that started it ended."},
        {"three leftovers", three, T::Status::leftovers, "3 leftovers",
         "3 processes are still running after the session that started them ended."},
        {"idle, no change known", idle, T::Status::idle, "Idle", "Nothing is running."},
        {"changed today", changedToday, T::Status::idle, "Idle", "Nothing is running. Last changed today."},
        {"changed long ago", changedLong, T::Status::idle, "Idle", "Nothing is running. Last changed Feb 5."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(T::status(c.card), c.status);
        EXPECT_EQ(T::pillLabel(c.card), c.pill);
        EXPECT_EQ(T::statusSentence(c.card, now), c.sentence);
    }
}

TEST(ProjectCardStatus, Chips) {
    ProjectCard busy = running(2, {3000, 3001, 5173, 8080, 9229, 24678}, {"Cursor", "Zed"});
    busy.mcp = 3;
    // The age chip takes the oldest start, 5 hours, and equal labels merge into one chip with a
    // count. The chip for next dev comes first although it was added last.
    busy.leftovers = {tree(1, "vite dev", now - 5 * 3600), tree(2, "vite dev", now - 2 * 3600),
                      tree(3, "next dev", now - 3 * 3600)};
    ProjectCard single = running(1, {3000}, {});
    single.mcp = 1;
    ProjectCard left = withApps("web", 0);
    // 90 seconds reads as 1 minute: the age is rounded down.
    left.leftovers = {tree(1, "tsx", now - 90)};
    ProjectCard older = withApps("Older projects", 5, true);
    const std::string x = "\u00D7";
    const struct {
        const char* what;
        ProjectCard card;
        std::vector<ChipSpec> chips;
    } cases[] = {
        {"everything, six ports show four",
         busy,
         {{"Claude " + x + "2", "sparkle"},
          {"MCP " + x + "3", "powerplug"},
          {"Dev servers", std::nullopt, ChipStyle::plain, true, ":3000 :3001 :5173 :8080"},
          {"Cursor", "chevron.left.forwardslash.chevron.right"},
          {"Zed", "chevron.left.forwardslash.chevron.right"},
          {"next dev", "terminal"},
          {"vite dev " + x + "2", "terminal"},
          {"5 hours old", "custom.ghost", ChipStyle::warn}}},
        {"one of each",
         single,
         {{"Claude", "sparkle"}, {"MCP", "powerplug"}, {"Dev server", std::nullopt, ChipStyle::plain, true, ":3000"}}},
        {"a running card without chips", running(0, {}, {}), {}},
        {"a leftover, no clock", left, {{"tsx", "terminal"}, {"1 minute old", "custom.ghost", ChipStyle::warn}}},
        {"idle", withApps("web", 0), {{"Nothing running", "clock"}}},
        {"the older card", older, {{"Untouched for a month or more", "clock"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(T::cardChips(c.card, now), c.chips);
    }
}

// Both stop and free apply in the first case, and stop wins. Free needs idle build bytes, and kept
// is for a running card with build bytes of which none are idle.
TEST(ProjectCardAction, ChoiceByPrecedence) {
    ProjectCard both = withApps("web", 0);
    both.leftovers = {tree(1, "x", now)};
    both.idleBuild = both.build = 5 * MB;
    ProjectCard keptOnly = running(0, {}, {});
    keptOnly.build = 5 * MB;  // only running applications' folders
    ProjectCard idleFree = withApps("web", 0);
    idleFree.build = idleFree.idleBuild = 5 * MB;
    const struct {
        const char* what;
        ProjectCard card;
        T::Action action;
    } cases[] = {
        {"leftovers and idle build", both, T::Action::stop},
        {"idle build", idleFree, T::Action::free},
        {"running with only running apps' build", keptOnly, T::Action::kept},
        {"running without build", running(0, {}, {}), T::Action::none},
        {"idle without build", withApps("web", 0), T::Action::none},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(T::action(c.card), c.action);
    }
    // Built from the id rather than the name, so two projects of one name in different folders
    // have different keys.
    EXPECT_EQ(T::armKey(idleFree), "proj:/home/u/web");
}

TEST(ProjectCardAction, Texts) {
    const std::string note = "Deletes node_modules and build output. The next install and build bring them back.";
    ProjectCard group = withApps("shop", 3);
    // Only a0 and a2 get an item id, so the tip names those two and leaves out a1.
    group.apps[0].itemID = "project:a0";
    group.apps[2].itemID = "project:a2";
    group.idleBuild = 196 * MB;
    EXPECT_EQ(T::freeOffer(group), "Free idle apps, 196 MB");
    EXPECT_EQ(T::freeTip(group), "Nothing runs in a0, a2. " + note);

    ProjectCard lone = withApps("web", 1);
    lone.idleBuild = 340 * MB;
    EXPECT_EQ(T::freeOffer(lone), "Free 340 MB");
    EXPECT_EQ(T::freeTip(lone), note);
    // From here the same card gives other texts: running turns the offer from "Free" into "Free
    // idle apps", and the recent change puts a warning before the note.
    lone.running = true;  // one idle application in a running project
    lone.recentlyChanged = true;
    EXPECT_EQ(T::freeOffer(lone), "Free idle apps, 340 MB");
    EXPECT_EQ(T::freeTip(lone), "You changed this recently, so think twice. " + note);

    ProjectCard older = withApps("Older projects", 5, true);
    older.idleBuild = 2 * MB;
    EXPECT_EQ(T::freeOffer(older), "Free 2 MB");

    ProjectCard one = withApps("web", 0);
    one.leftovers = {tree(1, "x", now, 120 * MB)};
    EXPECT_EQ(T::stopLabel(one), "Stop leftover");
    one.leftovers = {tree(1, "x", now), tree(2, "y", now), tree(3, "z", now)};
    EXPECT_EQ(T::stopLabel(one), "Stop 3 leftovers");
    EXPECT_EQ(T::stopToast("web", {tree(1, "x", now, 120 * MB)}),
              "Stopped 1 leftover process in web. 120 MB of memory back.");
    // The toast adds up the memory of the leftovers it is given, so 100 + 20 MB reads the same as
    // the single 120 MB above.
    EXPECT_EQ(T::stopToast("web", {tree(1, "x", now, 100 * MB), tree(2, "y", now, 20 * MB)}),
              "Stopped 2 leftover processes in web. 120 MB of memory back.");
    EXPECT_STREQ(T::stopFailed, "Those processes would not stop.");
    EXPECT_STREQ(T::stopTip, "The session that started them is gone, so nothing reads their output.");
    EXPECT_STREQ(T::keptTip, "Kestrova never deletes build folders while something runs in the project.");
    EXPECT_EQ(T::cleanLabel(group), "shop build folders");
}

TEST(ProjectCardAction, FindingsInItemsOrderAndWhatStaysFreed) {
    ProjectCard card = withApps("shop", 3);
    card.apps[0].itemID = "project:a";
    card.apps[1].itemID = "project:b";
    // "project:gone" matches no app of the card and no finding. It has to drop out of the results
    // below without disturbing the others.
    card.idleItemIDs = {"project:a", "project:gone", "project:b"};
    CleanItem a, b, other;
    a.id = "project:a";
    b.id = "project:b";
    other.id = "cache";
    std::vector<std::string> ids;
    // The items are given as b, cache, a, and the result keeps that order rather than the card's
    // a, b. "cache" is left out because the card does not list it.
    for (const auto& item : T::findingsToFree(card, {b, other, a})) ids.push_back(item.id);
    EXPECT_EQ(ids, (std::vector<std::string>{"project:b", "project:a"}));
    EXPECT_EQ(T::idleApps(card), (std::set<std::string>{card.apps[0].id, card.apps[1].id}));
    EXPECT_EQ(T::freedApps(card, {"project:b", "cache"}), std::set<std::string>{card.apps[1].id});
}

}  // namespace
}  // namespace kestrova
