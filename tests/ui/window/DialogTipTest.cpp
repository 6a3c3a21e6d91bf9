#include "tests/ui/window/SceneFixture.h"
#include "ui/design/Buttons.h"
#include "ui/design/Tooltip.h"
#include "ui/speed/CausesPanel.h"

#include <QApplication>

namespace kestrova {
namespace {

class DialogTipTest : public test::SceneTest {
protected:
    DialogTipTest() : SceneTest("dialog-tip") {}
};

// A row's tip that stands when a dialog opens over it goes with the
// dialog's opening, and so does one still waiting for its delay: the
// pointer, resting where it was, would otherwise keep it over the dialog.
TEST_F(DialogTipTest, ADialogThatOpensHidesAnyTip) {
    ASSERT_TRUE(scene->apply("speed-busy"));
    view();
    QApplication::processEvents();
    TipHint* hint = nullptr;
    for (CauseRow* row : view().findChildren<CauseRow*>())
        if (row->rec().action.kind == RecAction::Kind::restart) hint = row->button()->findChild<TipHint*>();
    ASSERT_NE(hint, nullptr) << "the restart row's button has its tip";
    TipController& tips = TipController::shared();

    for (const bool waiting : {false, true}) {
        SCOPED_TRACE(waiting ? "waiting for its delay" : "shown");
        model().setRestartSheet(false);
        QApplication::processEvents();
        hint->hover(true);
        advance(waiting ? Tip::delay / 2 : Tip::delay + Tip::fade);
        ASSERT_TRUE(waiting ? tips.waiting() : tips.showing());

        model().setRestartSheet(true);
        QApplication::processEvents();
        ASSERT_NE(view().layer(MainView::Layer::restart), nullptr);
        EXPECT_FALSE(tips.showing());
        EXPECT_FALSE(tips.waiting());
        advance(Tip::delay + Tip::fade);
        EXPECT_FALSE(tips.showing()) << "nothing comes back while the pointer rests";
        hint->hover(false);
    }
}

}  // namespace
}  // namespace kestrova
