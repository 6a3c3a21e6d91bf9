/*
 * Checks how the menu's preferences are loaded from a DefaultsStore, changed in memory and written
 * back as one JSON value under Prefs::key. Most tests use a store file in a temporary folder: they
 * either store bytes and compare the Prefs built over them, or change a Prefs and read the stored
 * text back. Building another Prefs over the same store plays the part of the next start.
 * Tools::rendering is a global switch that holds back saving, so a test that turns it on must turn
 * it off again. The last parts cover the list move rule and the section names without a store.
 */
#include "core/Rendering.h"
#include "platform/DefaultsStore.h"
#include "tests/support/FakeTree.h"
#include "ui/menubar/Prefs.h"

#include <gtest/gtest.h>

#include <optional>
#include <variant>

namespace kestrova {
namespace {

using S = MenuSection;
using Order = std::vector<MenuSection>;
using Hidden = std::set<MenuSection>;

// The exact text saved for the default state: no white space, and the members in the order order,
// hidden, label. Tests compare it character by character, so a new section or another member order
// has to be changed here too.
const std::string defaultBytes =
    R"({"order":["freeSpace","nextStep","quickClean","openApp","status","vitals","storage"],)"
    R"("hidden":["status","vitals","storage"],"label":"freeSpace"})";

// Wraps text as the data kind of value. The kind matters: the same JSON stored as a plain string
// is rejected in the table below.
DefaultsData data(const std::string& text) { return DefaultsData{std::vector<std::uint8_t>(text.begin(), text.end())}; }

// Gives nullopt when the key holds no data, so a comparison with the expected text also fails when
// nothing was saved.
std::optional<std::string> storedText(DefaultsStore& store) {
    auto d = store.data(Prefs::key);
    if (!d) return std::nullopt;
    return std::string(d->bytes.begin(), d->bytes.end());
}

// How often a signal came.
struct Count {
    int n = 0;
    template <class Signal>
    Count(Prefs& p, Signal signal) {
        // The lambda keeps this, and the connection lasts as long as the Prefs. A Count must
        // therefore not be copied or moved, and the Prefs must not signal after it is gone.
        QObject::connect(&p, signal, [this] { ++n; });
    }
    int count() const { return n; }
};

// The tree stands before the store because the store's path comes from it.
struct PrefsFixture : ::testing::Test {
    test::FakeTree tree{"prefs"};
    DefaultsStore store{tree.path("defaults.json")};
};

TEST_F(PrefsFixture, ReadingIsStrictAndFillsInMissingSections) {
    // The order in which missing sections are appended. It differs from the default order, where
    // nextStep comes second.
    const Order allOrder{S::freeSpace, S::status, S::vitals, S::nextStep, S::quickClean, S::storage, S::openApp};
    // A valid value keeps its own order and gets the missing sections at the end, hidden. One bad
    // or missing member rejects the whole value: with an unknown section in order, even the valid
    // label iconOnly falls back to freeSpace. An extra member does no harm.
    const struct {
        const char* what;
        std::optional<DefaultsValue> value;
        Order order;
        Hidden hidden;
        MenuLabelStyle label;
    } cases[] = {
        {"no value", std::nullopt, Prefs::defaultOrder(), Prefs::defaultHidden(), MenuLabelStyle::freeSpace},
        {"two sections, none hidden: the other five appended hidden",
         data(R"({"order":["storage","freeSpace"],"hidden":[],"label":"iconOnly"})"),
         {S::storage, S::freeSpace, S::status, S::vitals, S::nextStep, S::quickClean, S::openApp},
         {S::status, S::vitals, S::nextStep, S::quickClean, S::openApp},
         MenuLabelStyle::iconOnly},
        {"both empty: all hidden in declaration order", data(R"({"order":[],"hidden":[],"label":"freeSpace"})"),
         allOrder, Hidden(allOrder.begin(), allOrder.end()), MenuLabelStyle::freeSpace},
        {"white space, other member order, an extra member",
         data("{ \"label\" : \"freeAndMemory\",\n \"theme\": 3, \"hidden\": [\"openApp\"],"
              " \"order\": [\"openApp\", \"freeSpace\", \"status\", \"vitals\", \"nextStep\", \"quickClean\","
              " \"storage\"] }"),
         {S::openApp, S::freeSpace, S::status, S::vitals, S::nextStep, S::quickClean, S::storage},
         {S::openApp},
         MenuLabelStyle::freeAndMemory},
        {"unknown section in order", data(R"({"order":["freeSpace","dock"],"hidden":[],"label":"iconOnly"})"),
         Prefs::defaultOrder(), Prefs::defaultHidden(), MenuLabelStyle::freeSpace},
        {"unknown section in hidden", data(R"({"order":["storage"],"hidden":["Storage"],"label":"iconOnly"})"),
         Prefs::defaultOrder(), Prefs::defaultHidden(), MenuLabelStyle::freeSpace},
        {"unknown label", data(R"({"order":["storage"],"hidden":[],"label":"textOnly"})"), Prefs::defaultOrder(),
         Prefs::defaultHidden(), MenuLabelStyle::freeSpace},
        {"a missing key", data(R"({"order":["storage"],"hidden":[]})"), Prefs::defaultOrder(),
         Prefs::defaultHidden(), MenuLabelStyle::freeSpace},
        {"a null", data(R"({"order":["storage"],"hidden":null,"label":"iconOnly"})"), Prefs::defaultOrder(),
         Prefs::defaultHidden(), MenuLabelStyle::freeSpace},
        {"a wrong type", data(R"({"order":"storage","hidden":[],"label":"iconOnly"})"), Prefs::defaultOrder(),
         Prefs::defaultHidden(), MenuLabelStyle::freeSpace},
        {"not JSON", data("{order: storage"), Prefs::defaultOrder(), Prefs::defaultHidden(),
         MenuLabelStyle::freeSpace},
        {"a string value, not data", std::string(R"({"order":["storage"],"hidden":[],"label":"iconOnly"})"),
         Prefs::defaultOrder(), Prefs::defaultHidden(), MenuLabelStyle::freeSpace},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A folder and a store of its own for each case, so that none sees what an earlier one
        // stored.
        test::FakeTree t("prefs-case");
        DefaultsStore s(t.path("defaults.json"));
        if (c.value) s.set(Prefs::key, *c.value);
        // Taken after the case's value is set and before Prefs is built, so the last check sees a
        // write made by loading, also where the key was empty.
        const auto before = s.value(Prefs::key);
        Prefs prefs(&s);
        EXPECT_EQ(prefs.menuOrder(), c.order);
        EXPECT_EQ(prefs.menuHidden(), c.hidden);
        EXPECT_EQ(prefs.labelStyle(), c.label);
        EXPECT_EQ(s.value(Prefs::key), before) << "loading writes nothing";
    }
}

TEST_F(PrefsFixture, DefaultsShowFourSectionsAndTwoAddedOnesShowTwo) {
    Prefs fresh(&store);
    EXPECT_EQ(fresh.visible(), (Order{S::freeSpace, S::nextStep, S::quickClean, S::openApp}));
    EXPECT_TRUE(fresh.isDefault());
    store.set(Prefs::key, data(R"({"order":["storage","freeSpace"],"hidden":[],"label":"freeSpace"})"));
    // Building a Prefs is what loads the value, so each change of the store is followed by a new
    // one.
    Prefs two(&store);
    EXPECT_EQ(two.visible(), (Order{S::storage, S::freeSpace}));
    store.set(Prefs::key, data(R"({"order":[],"hidden":[],"label":"freeSpace"})"));
    // An empty order gets all seven sections appended as hidden, which leaves nothing to show.
    EXPECT_TRUE(Prefs(&store).visible().empty());
}

TEST_F(PrefsFixture, EveryWriteSavesTheWholeStateAsCompactJson) {
    Prefs prefs(&store);
    Count saves(prefs, &Prefs::saved);
    Count changes(prefs, &Prefs::changed);
    // The store is still empty here. Setting what already holds changes nothing in memory but
    // still writes the whole state.
    prefs.set(S::storage, false);  // already hidden
    EXPECT_EQ(storedText(store), defaultBytes);
    EXPECT_EQ(saves.count(), 1);
    EXPECT_EQ(changes.count(), 0) << "an equal value need not be announced";

    // The count runs on from the save above: 1 + 3 = 4.
    prefs.reset();
    EXPECT_EQ(saves.count(), 4) << "reset is three writes";
    EXPECT_EQ(storedText(store), defaultBytes);

    prefs.set(S::status, true);
    EXPECT_EQ(prefs.visible(), (Order{S::freeSpace, S::nextStep, S::quickClean, S::openApp, S::status}))
        << "a section switched on shows at its place, fifth";
    EXPECT_EQ(storedText(store),
              R"({"order":["freeSpace","nextStep","quickClean","openApp","status","vitals","storage"],)"
              R"("hidden":["vitals","storage"],"label":"freeSpace"})");
    prefs.setLabelStyle(MenuLabelStyle::freeAndMemory);
    Prefs again(&store);
    EXPECT_EQ(again.visible(), prefs.visible());
    EXPECT_EQ(again.labelStyle(), MenuLabelStyle::freeAndMemory);
}

TEST_F(PrefsFixture, RenderingChangesMemoryOnly) {
    // Stored first, so the last check can tell that these bytes were left alone.
    store.set(Prefs::key, data(defaultBytes));
    Prefs prefs(&store);
    Count saves(prefs, &Prefs::saved);
    Tools::rendering = true;
    prefs.set(S::vitals, true);
    prefs.move({0}, 3);
    prefs.setLabelStyle(MenuLabelStyle::iconOnly);
    prefs.reset();
    // Comes after the reset, so memory ends up different from the defaults and isOn shows that
    // changes did reach it.
    prefs.set(S::freeSpace, false);
    // The flag is global: left on, it would keep later tests in this process from saving.
    Tools::rendering = false;
    EXPECT_FALSE(prefs.isOn(S::freeSpace));
    EXPECT_EQ(saves.count(), 0);
    EXPECT_EQ(storedText(store), defaultBytes);
}

TEST_F(PrefsFixture, IsDefaultSeesHiddenOrderAndTheLabel) {
    Prefs prefs(&store);
    // By default status is at 4 and vitals at 5. Swapping two hidden sections leaves the visible
    // list as it was, yet the order is no longer the default.
    prefs.move({5}, 4);  // vitals before status, both hidden
    EXPECT_EQ(prefs.visible(), (Order{S::freeSpace, S::nextStep, S::quickClean, S::openApp}));
    EXPECT_FALSE(prefs.isDefault());
    prefs.reset();
    EXPECT_TRUE(prefs.isDefault());
    prefs.setLabelStyle(MenuLabelStyle::iconOnly);
    EXPECT_FALSE(prefs.isDefault());
}

TEST(PrefsMove, TheListsDragRule) {
    const std::vector<std::string> abcd{"a", "b", "c", "d"};
    using L = std::vector<std::string>;
    // The destination is a gap in the list as it stood before the move, from 0 to its length.
    // Moving 0 to gap 3 puts a before d, giving b c a d. Gaps 1 and 2 both touch item 1, so
    // nothing moves. Several items land together in their old relative order: 0 and 2 to gap 4
    // give b d a c.
    const struct {
        std::set<int> sources;
        int destination;
        L want;
    } cases[] = {
        {{0}, 3, {"b", "c", "a", "d"}}, {{3}, 0, {"d", "a", "b", "c"}}, {{1}, 1, abcd},
        {{1}, 2, abcd},                 {{0}, 4, {"b", "c", "d", "a"}}, {{0, 2}, 4, {"b", "d", "a", "c"}},
        {{1, 3}, 0, {"b", "d", "a", "c"}}, {{1, 2}, 1, abcd},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.sources) + " to " + std::to_string(c.destination));
        EXPECT_EQ(moveOffsets(abcd, c.sources, c.destination), c.want);
    }
}

TEST_F(PrefsFixture, MovingReordersHiddenSectionsTooAndSaves) {
    Prefs prefs(&store);
    Count saves(prefs, &Prefs::saved);
    // Positions count hidden sections too: storage is the last of seven, at 6. At the top it is
    // still hidden, so freeSpace stays the first one visible.
    prefs.move({6}, 0);  // storage, hidden, to the top
    EXPECT_EQ(prefs.menuOrder().front(), S::storage);
    EXPECT_EQ(prefs.visible().front(), S::freeSpace);
    // Gap 1 lies right behind item 0, so the order stays the same, but the move is saved all the
    // same and makes the count 2.
    prefs.move({0}, 1);  // onto itself
    EXPECT_EQ(saves.count(), 2);
}

TEST(MenuSectionTexts, NamesRoundTripExactly) {
    for (MenuSection s : MenuSections::all) EXPECT_EQ(MenuSections::parse(MenuSections::raw(s)), s);
    // Parsing minds upper and lower case, so a stored name must match to the letter.
    EXPECT_EQ(MenuSections::parse("FreeSpace"), std::nullopt);
    EXPECT_STREQ(MenuSections::text(S::quickClean).symbol, "custom.broom");
    EXPECT_STREQ(MenuLabelStyles::title(MenuLabelStyle::freeAndMemory), "Space and memory");
}

}  // namespace
}  // namespace kestrova
