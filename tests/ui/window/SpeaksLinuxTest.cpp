#include "tests/support/ForeignWords.h"
#include "tests/ui/window/SceneFixture.h"
#include "ui/design/Timeline.h"
#include "ui/design/Tooltip.h"
#include "ui/design/Typeset.h"
#include "ui/menubar/MenuBarView.h"
#include "ui/menubar/MenuLabel.h"
#include "ui/menubar/Prefs.h"

#include <QAccessible>
#include <QApplication>
#include <QImage>

#include <algorithm>
#include <string>
#include <vector>

namespace kestrova {
namespace {

std::vector<std::string>& drawnLines() {
    static std::vector<std::string> lines;
    return lines;
}
void recordLine(const QString& line) { drawnLines().push_back(line.toStdString()); }

// Every text a screen reader can reach under `iface`, shown or not: names,
// descriptions, help, values and the actions' names and descriptions.
void readAll(QAccessibleInterface* iface, std::vector<std::string>& out, int depth = 0) {
    if (!iface || depth > 80) return;
    for (auto kind : {QAccessible::Name, QAccessible::Description, QAccessible::Help, QAccessible::Value})
        if (const QString t = iface->text(kind); !t.isEmpty()) out.push_back(t.toStdString());
    if (QAccessibleActionInterface* actions = iface->actionInterface())
        for (const QString& action : actions->actionNames()) {
            out.push_back(action.toStdString());
            out.push_back(actions->localizedActionDescription(action).toStdString());
        }
    for (int i = 0; i < iface->childCount(); ++i) readAll(iface->child(i), out, depth + 1);
}

// What a widget tree draws, speaks and shows on hover.
void readWidget(QWidget& w, std::vector<std::string>& out) {
    readAll(QAccessible::queryAccessibleInterface(&w), out);
    for (const TipHint* hint : w.findChildren<TipHint*>()) out.push_back(hint->text().toStdString());
    for (const QWidget* child : w.findChildren<QWidget*>()) {
        if (!child->toolTip().isEmpty()) out.push_back(child->toolTip().toStdString());
        if (!child->accessibleDescription().isEmpty()) out.push_back(child->accessibleDescription().toStdString());
    }
}

class SpeaksLinuxTest : public test::SceneTest, public ::testing::WithParamInterface<std::string> {
protected:
    SpeaksLinuxTest() : SceneTest("speaks-linux") {}
};

// What the window draws, speaks and shows on hover in the scene's state.
std::vector<std::string> windowTexts(RenderScene& scene) {
    drawnLines().clear();
    const auto previous = Typeset::setLineWatcher(&recordLine);
    (void)scene.draw();
    std::vector<std::string> texts = drawnLines();
    Typeset::setLineWatcher(previous);
    readWidget(scene.view(), texts);
    return texts;
}

// In every state of every tab, its dialogs, toasts and the tray's panel, no
// text a user reads or hears names another platform's parts.
TEST_P(SpeaksLinuxTest, NoTextNamesAnotherPlatform) {
    ASSERT_TRUE(scene->apply(GetParam()));
    std::vector<std::string> texts = windowTexts(*scene);

    Prefs prefs(nullptr);
    const auto shown = this->panel(prefs);
    MenuBarView& panel = *shown;
    {
        drawnLines().clear();
        const auto previous = Typeset::setLineWatcher(&recordLine);
        QImage image(panel.size() * 2, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(2);
        panel.render(&image);
        texts.insert(texts.end(), drawnLines().begin(), drawnLines().end());
        Typeset::setLineWatcher(previous);
    }
    readWidget(panel, texts);
    ASSERT_FALSE(texts.empty());

    EXPECT_EQ(test::foreignTexts(texts), std::vector<std::string>{}) << GetParam();
}

INSTANTIATE_TEST_SUITE_P(States, SpeaksLinuxTest, ::testing::ValuesIn(RenderScene::states()),
                         [](const auto& info) {
                             std::string name = info.param;
                             std::replace_if(
                                 name.begin(), name.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); },
                                 '_');
                             return name;
                         });

class SaysWhatLinuxDoesTest : public test::SceneTest {
protected:
    SaysWhatLinuxDoesTest() : SceneTest("says-what-linux-does") {}
};

// Texts that once told how a Mac behaves say what happens here: the free
// space is df's, nothing clears on its own; Kestrova shapes its own tray
// icon and panel, not the tray.
TEST_F(SaysWhatLinuxDoesTest, FreeSpaceAndTheTraySettings) {
    const struct {
        const char* state;
        const char* text;
        bool drawn;  // on the screen, whole; else a tip's
    } cases[] = {
        {"clean-idle", "What counts as available: the space free for your files, as df counts it.", false},
        {"settings-default", "Shape Kestrova's icon and panel in the tray.", true},
        {"home-panels", "Settings: shape Kestrova's icon and panel in the tray", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.state);
        scene = std::make_unique<RenderScene>(tree.folder(c.state));
        ASSERT_TRUE(scene->apply(c.state));
        const auto texts = windowTexts(*scene);
        EXPECT_NE(std::find(texts.begin(), texts.end(), c.text), texts.end());
        if (c.drawn) {
            EXPECT_NE(std::find(drawnLines().begin(), drawnLines().end(), c.text), drawnLines().end());
        }
        for (const auto& t : texts) EXPECT_EQ(t.find("clear on its own"), std::string::npos) << t;
    }
}

// The tray icon's tooltip, in every look, while an app slows the machine.
TEST(TraySpeaksLinux, TooltipNamesNoOtherPlatform) {
    std::vector<std::string> texts;
    for (auto style : {MenuLabelStyle::freeSpace, MenuLabelStyle::iconOnly, MenuLabelStyle::freeAndMemory})
        for (bool slow : {false, true})
            texts.push_back(MenuLabel::of(126'000'000'000, slow, 42, style).toolTip().toStdString());
    EXPECT_EQ(test::foreignTexts(texts), std::vector<std::string>{});
}

}  // namespace
}  // namespace kestrova
