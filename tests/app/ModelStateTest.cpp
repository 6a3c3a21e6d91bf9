#include "tests/app/ModelFixture.h"

namespace kestrova {
namespace {

using test::finding;
using Field = AppModel::Field;

class ModelState : public test::ModelTest {};

TEST_F(ModelState, CreationReadsDiskLoginItemGrowthAndStorage) {
    HistoryData seeded;
    seeded.growth = GrowthReport{t0 - 100, {}, {}};
    seedHistory(seeded);
    tree.file("home/.config/autostart/app.kestrova.Kestrova.desktop", 0, "[Desktop Entry]\n");
    StorageReport stored;
    stored.made = t0 - 50;
    stored.complete = true;
    StorageStore(supportDir()).save(stored);
    disk = test::diskWith(42 * GB);

    auto& m = make();
    EXPECT_EQ(m.disk(), disk);
    EXPECT_TRUE(m.loginItemOn());
    ASSERT_TRUE(m.growth());
    EXPECT_EQ(m.growth()->made, t0 - 100);
    ASSERT_TRUE(m.storage());
    EXPECT_EQ(m.storage()->made, t0 - 50);
    EXPECT_EQ(m.tab(), Tab::home);
    EXPECT_FALSE(m.lastScan());
    EXPECT_TRUE(announced.empty()) << "creation announces nothing";
}

TEST_F(ModelState, CreationWithoutStoresLeavesThemEmpty) {
    auto& m = make();
    EXPECT_FALSE(m.loginItemOn());
    EXPECT_FALSE(m.growth());
    EXPECT_FALSE(m.storage());
}

TEST_F(ModelState, EqualValuesAnnounceNothing) {
    auto& m = make();
    int diskSignals = 0;
    QObject::connect(&m, &AppModel::diskChanged, [&] { ++diskSignals; });

    m.setDisk(disk);
    EXPECT_EQ(count(Field::disk), 0);
    auto more = disk;
    more.available += 1;
    m.setDisk(more);
    EXPECT_EQ(count(Field::disk), 1);
    EXPECT_EQ(diskSignals, 1) << "the field's own signal goes with changed()";
    EXPECT_EQ(m.disk(), more);

    m.go(Tab::home);
    EXPECT_EQ(count(Field::tab), 0) << "going to the current tab";
    m.go(Tab::clean);
    m.go(Tab::home);
    EXPECT_EQ(m.tab(), Tab::home);
    EXPECT_EQ(count(Field::tab), 2);
}

TEST_F(ModelState, FieldsWithoutEqualityAndInPlaceChangesAlwaysAnnounce) {
    auto& m = make();
    m.setToast(Toast{"Done", Toast::Kind::ok, std::nullopt, 3.8, 1});
    m.setToast(Toast{"Done", Toast::Kind::ok, std::nullopt, 3.8, 2});
    EXPECT_EQ(count(Field::toast), 2) << "a toast with the same text is another toast";

    m.setBatch(BatchProgress{1, 3});
    m.setBatch(BatchProgress{1, 3});
    EXPECT_EQ(count(Field::batch), 2);
    m.setProjects({});
    m.setProjects({});
    EXPECT_EQ(count(Field::projects), 2);

    m.modifySelected([](std::set<std::string>& s) { s.insert("npm"); });
    m.modifySelected([](std::set<std::string>& s) { s.insert("npm"); });
    EXPECT_EQ(count(Field::selected), 2) << "re-inserting a selected id";
    m.setSelected({"npm"});
    EXPECT_EQ(count(Field::selected), 2) << "assigning the same set";
}

TEST(ModelRecords, TabFromRawValue) {
    EXPECT_EQ(TabInfo::fromRaw(6), std::nullopt);
    EXPECT_EQ(TabInfo::fromRaw(-1), std::nullopt);
    EXPECT_EQ(TabInfo::fromRaw(5), Tab::week);
    EXPECT_EQ(TabInfo::title(Tab::week), "This week");
    EXPECT_EQ(TabInfo::fromRaw(0), Tab::home);
}

TEST(ModelRecords, SheetShowsWindowAndProjectCleans) {
    for (auto [source, shows] : std::vector<std::pair<std::string_view, bool>>{
             {CleanSource::window, true}, {CleanSource::projects, true}, {CleanSource::home, false},
             {CleanSource::menu, false}}) {
        CleanProgress p;
        p.source = source;
        EXPECT_EQ(p.showsSheet(), shows) << source;
    }
}

TEST(ModelRules, ScanFraction) {
    auto findingStage = [](int checked) {
        ScanProgress p;
        p.checked = checked;
        return std::optional<ScanProgress>(p);
    };
    auto measuring = [](int done, int total) {
        ScanProgress p;
        p.stage = ScanProgress::Stage::measuring;
        p.done = done;
        p.total = total;
        return std::optional<ScanProgress>(p);
    };
    EXPECT_EQ(ModelRules::scanFraction(std::nullopt, 100), std::nullopt);
    EXPECT_EQ(ModelRules::scanFraction(findingStage(10), 0), std::nullopt) << "no stored folder count";
    EXPECT_DOUBLE_EQ(*ModelRules::scanFraction(findingStage(50), 100), 0.075);
    EXPECT_DOUBLE_EQ(*ModelRules::scanFraction(findingStage(500), 100), 0.14) << "checked past the stored count";
    EXPECT_DOUBLE_EQ(*ModelRules::scanFraction(measuring(0, 0), 0), 0.15);
    EXPECT_DOUBLE_EQ(*ModelRules::scanFraction(measuring(1, 0), 0), 0.99) << "total 0 counts as 1";
    EXPECT_DOUBLE_EQ(*ModelRules::scanFraction(measuring(10, 20), 0), 0.575);
    EXPECT_DOUBLE_EQ(*ModelRules::scanFraction(measuring(20, 20), 0), 0.99) << "done equal to total";
}

TEST_F(ModelState, ScanFractionReadsTheStoredFolderCount) {
    auto& m = make();
    scanner.scripts.push_back({{}, {}, 0, false});
    m.scan();
    EXPECT_EQ(m.scanFraction(), std::nullopt) << "no \"scanFolders\" yet";
    defaults->set("scanFolders", std::int64_t{100});
    ScanProgress p;
    p.checked = 50;
    m.setScanProgress(p);
    EXPECT_DOUBLE_EQ(*m.scanFraction(), 0.075);
}

TEST(ModelRules, FreeColourAndLowSpace) {
    EXPECT_EQ(ModelRules::freeColor(5 * GB - 1), Palette::red);
    EXPECT_EQ(ModelRules::freeColor(5 * GB), Palette::amber);
    EXPECT_EQ(ModelRules::freeColor(10 * GB - 1), Palette::amber);
    EXPECT_EQ(ModelRules::freeColor(10 * GB), Palette::text);
    EXPECT_TRUE(ModelRules::isLow(10 * GB - 1));
    EXPECT_FALSE(ModelRules::isLow(10 * GB));
}

}  // namespace
}  // namespace kestrova
