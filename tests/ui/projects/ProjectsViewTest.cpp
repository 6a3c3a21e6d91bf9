/*
 * Drives the projects screen through a fake world: the fixture's executor, scheduler, probes,
 * remover and fixes stand in for background work, time, the process list, deletion and process
 * stopping. The first group of tests calls the actions directly and reads the model, while the
 * later ones build widgets over the same model and move animations by hand through the shared
 * timeline. Nothing completes by itself, so a test must finish the executor or advance the
 * matching clock before it checks a result. The scheduler runs the model's delays and the timeline
 * runs the animations, and neither moves the other.
 */
#include "tests/ui/design/DesignTestApp.h"
#include "tests/ui/projects/ProjectsFixture.h"
#include "ui/design/Buttons.h"
#include "ui/design/Charts.h"
#include "ui/design/SpringBox.h"
#include "ui/design/Timeline.h"
#include "ui/design/VisualEffect.h"
#include "ui/projects/ProjectActions.h"
#include "ui/projects/ProjectCardView.h"
#include "ui/projects/ProjectsText.h"
#include "ui/projects/ProjectsView.h"
#include "ui/projects/SharedInsight.h"
#include "ui/window/MainView.h"
#include "ui/window/RenderScene.h"

#include <QAccessible>

#include <gtest/gtest.h>

#include <memory>

namespace kestrova {
namespace {

using test::buildFolder;

constexpr std::int64_t MB = 1'000'000;

// Shared helpers for the flows. The cards and the findings meet through one id scheme, "project:"
// followed by the app's folder, so a change to that scheme must be made in both notes() and
// seedFindings().
class ProjectFlows : public test::ProjectsTest {
protected:
    // Gives an empty string when no toast is up, so a missing toast shows as a failed comparison
    // and not as a bad dereference.
    std::string toastText() const { return model->toast() ? model->toast()->text : ""; }
    // Reads the ids from the clean in progress, keeping its order. The list is empty while no
    // clean has been started, so it also tells a refused clean from a running one.
    std::vector<std::string> cleaned() const {
        std::vector<std::string> ids;
        if (model->cleanProgress())
            for (const auto& item : model->cleanProgress()->items) ids.push_back(item.id);
        return ids;
    }
    // Both steps are needed, in this order: the executor completes the removal work, then the
    // scheduler passes the settle time, after which the tests read the closing toast and the final
    // freed marks.
    void finishClean() {
        executor.finishAll();
        scheduler.advance(AppModel::cleanSettleSeconds);
    }

    // A project of two idle applications, their findings among others.
    ProjectCard notes() const {
        ProjectCard c;
        c.id = home + "/code/notes";
        c.name = "notes";
        // The apps go in as mobile then desktop, while seedFindings() lists desktop first. The
        // opposite orders let a test tell which of the two lists the clean follows.
        for (const std::string app : {"mobile", "desktop"}) {
            const std::string id = c.id + "/" + app;
            c.apps.push_back({id, app, 100 * MB, false, "project:" + id});
            c.idleItemIDs.push_back("project:" + id);
        }
        // Two apps of 100 MB each, both idle, so the whole build size is also the idle size and
        // the button can offer 200 MB.
        c.build = c.idleBuild = 200 * MB;
        return c;
    }
    // Puts an unrelated cache between the two project folders. A clean started from the card must
    // pick out its own two ids and leave that one alone.
    void seedFindings() {
        model->setItems({buildFolder("project:" + home + "/code/notes/desktop", 100 * MB), buildFolder("cache", MB),
                         buildFolder("project:" + home + "/code/notes/mobile", 100 * MB)});
    }
    // Sets no build size and no apps, so this card has leftovers as its one thing to act on and
    // counts as zero in the build bars.
    ProjectCard web(std::vector<Leftover> trees) const {
        ProjectCard c;
        c.id = home + "/code/web";
        c.name = "web";
        c.leftovers = std::move(trees);
        return c;
    }
    // Trees differ in id and memory alone. The id is also the single process of the tree, and it
    // is what the recorded call "stop 41" names.
    Leftover tree(std::int32_t id, std::int64_t memory) const {
        return Leftover(id, {id}, "vite dev", home + "/code/web", "web", 1'000, memory);
    }
};

TEST_F(ProjectFlows, FreeArmsFirstAndCleansOnTheSecondClick) {
    seedFindings();
    const ProjectCard card = notes();
    actions->free(card);
    // Arming is stored in the model as a key made from "proj:" and the card's id, so the second
    // click is matched to the card it was made on.
    EXPECT_EQ(model->armed(), "proj:" + card.id);
    EXPECT_FALSE(model->isCleaning()) << "the first click only arms";
    EXPECT_TRUE(model->freedProjects().empty());

    actions->free(card);
    EXPECT_EQ(model->armed(), std::nullopt);
    // In the order of the findings, not of the card.
    EXPECT_EQ(cleaned(), (std::vector<std::string>{"project:" + home + "/code/notes/desktop",
                                                   "project:" + home + "/code/notes/mobile"}));
    EXPECT_EQ(model->cleanProgress()->source, "projects");
    // The marks are set when the clean starts, before the removal has finished. Line by line the
    // rows can then show the result while the executor still holds the work.
    EXPECT_EQ(model->freedProjects(), ProjectsText::idleApps(card)) << "the rows show freed at once";
    finishClean();
    EXPECT_EQ(model->freedProjects(), ProjectsText::idleApps(card));
    // The card claims 200 MB, yet the toast expects 0 bytes, so the reported figure is not taken
    // from the card.
    EXPECT_EQ(toastText(), "Freed 0 bytes. The next install brings the packages back.");
}

TEST_F(ProjectFlows, ArmingRunsOutAndPassesToAnotherCard) {
    seedFindings();
    const ProjectCard card = notes();
    ProjectCard other = notes();
    other.id = home + "/code/other";
    actions->free(card);
    // A tenth of a second past the limit, so the test does not depend on what happens exactly at
    // the edge.
    scheduler.advance(AppModel::armSeconds + 0.1);
    EXPECT_EQ(model->armed(), std::nullopt);
    actions->free(card);
    EXPECT_EQ(model->armed(), "proj:" + card.id) << "a click after 4 s arms again";
    EXPECT_FALSE(model->isCleaning());

    // One key is armed at a time. Clicking the other card replaces the first key, so going back to
    // the first card arms it again and does not count as its second click.
    actions->free(other);
    EXPECT_EQ(model->armed(), "proj:" + other.id);
    actions->free(card);
    EXPECT_EQ(model->armed(), "proj:" + card.id);
    EXPECT_FALSE(model->isCleaning());
}

TEST_F(ProjectFlows, SomethingRunningNowKeepsTheFolders) {
    seedFindings();
    const ProjectCard card = notes();
    process(70, "node", home + "/code/notes/mobile/src");  // a dev server started since the cards
    // The probe carries the changed process list into the live data. Without it the free action
    // would still see the state from before the server started.
    probe();
    actions->free(card);
    actions->free(card);
    EXPECT_FALSE(model->isCleaning());
    EXPECT_TRUE(model->freedProjects().empty());
    EXPECT_TRUE(model->projectsBusy()) << "the cards are rebuilt to show what runs";
    EXPECT_EQ(toastText(), "Something runs in notes now, so its build folders stay.") << "the refusal is said";

    // A shell in the folder is not something running there.
    executor.finishAll();
    // Replaces the node process with a shell before probing again. The earlier refusal left a
    // rebuild pending, which the executor has to finish first, and now the same two clicks go
    // through.
    probes.snap.procs.clear();
    process(71, "bash", home + "/code/notes/mobile");
    probe();
    actions->free(card);
    actions->free(card);
    EXPECT_TRUE(model->isCleaning());
}

TEST_F(ProjectFlows, OnlyWhatTheCleanRemovedStaysFreed) {
    seedFindings();
    const ProjectCard card = notes();
    // One of the two folders will fail to be removed. Both are marked at the start, and the failed
    // one must lose its mark when the clean ends, leaving desktop alone.
    remover.failing = {"project:" + home + "/code/notes/mobile"};
    actions->free(card);
    actions->free(card);
    finishClean();
    EXPECT_EQ(model->freedProjects(), std::set<std::string>{home + "/code/notes/desktop"});
    // Said as what it was, in amber: not all of it went.
    EXPECT_EQ(toastText(), "Freed 0 bytes. 1 of 2 could not be fully cleared. The Clean tab says why.");
    EXPECT_EQ(model->toast()->kind, Toast::Kind::problem);
}

TEST_F(ProjectFlows, ARefusedCleanUnmarksAtOnce) {
    // No findings are seeded here, so the card's ids match nothing in the model. The second click
    // must then give the "nothing ticked" message and leave no freed marks behind.
    const ProjectCard card = notes();
    // The findings went away with a rescan: nothing is left to clear.
    actions->free(card);
    actions->free(card);
    EXPECT_EQ(toastText(), ModelRules::nothingTicked);
    EXPECT_TRUE(model->freedProjects().empty());

    // Another clean still runs.
    seedFindings();
    // Starts a clean directly on the model and leaves it unfinished. The card's own clean is then
    // refused for a different reason, and its marks have to go in the same way.
    model->clean({model->items()[1]});
    ASSERT_TRUE(model->isCleaning());
    actions->free(card);
    actions->free(card);
    EXPECT_EQ(toastText(), ModelRules::stillClearing);
    EXPECT_TRUE(model->freedProjects().empty());
}

TEST_F(ProjectFlows, StopSaysWhatCameBackAndRebuilds) {
    // The live data holds two trees but the card lists just 41. Tree 52 is there to show that a
    // stop forgets the card's trees and no others.
    probes.trees = {tree(41, 120 * MB), tree(52, 0)};
    probe();
    const ProjectCard card = web({tree(41, 120 * MB)});
    actions->stop(card);
    EXPECT_TRUE(actions->stopping(card.id));
    actions->stop(card);
    EXPECT_EQ(fixes.calls, std::vector<std::string>{"stop 41"}) << "a click while stopping does nothing";
    EXPECT_FALSE(model->projectsBusy());

    // The stop answers after the fake's delay. Until then the card counts as stopping and no
    // rebuild has begun, and this step delivers the answer.
    scheduler.advance(fixes.delay);
    EXPECT_FALSE(actions->stopping(card.id));
    EXPECT_EQ(toastText(), "Stopped 1 leftover process in web. 120 MB of memory back.");
    EXPECT_EQ(model->toast()->kind, Toast::Kind::ok);
    ASSERT_EQ(live.leftovers().size(), 1u);
    EXPECT_EQ(live.leftovers()[0].id, 52) << "the stopped tree is forgotten at once";
    EXPECT_TRUE(model->projectsBusy());
}

TEST_F(ProjectFlows, AFailedStopStillForgetsAndRebuilds) {
    probes.trees = {tree(41, 120 * MB)};
    probe();
    // Makes the fake report that no process was stopped. The message turns into a problem, but the
    // tree is still dropped and the cards rebuilt, just as after a success.
    fixes.stopped = 0;
    actions->stop(web({tree(41, 120 * MB)}));
    scheduler.advance(fixes.delay);
    EXPECT_EQ(toastText(), "Those processes would not stop.");
    EXPECT_EQ(model->toast()->kind, Toast::Kind::problem);
    EXPECT_TRUE(live.leftovers().empty());
    EXPECT_TRUE(model->projectsBusy());
}

// ---- The widgets

TEST_F(ProjectFlows, TheScreenAsksForCardsWhenShownButNotWhileRendering) {
    {
        // This flag is shared by the whole process, so it is set back inside the block. Left on,
        // it would keep the second view from asking for its cards too.
        Tools::rendering = true;
        ProjectsView view(*model, live, clock);
        // Lets show() deliver the usual show events without putting a window on the desktop. The
        // request for cards depends on the view being shown.
        view.setAttribute(Qt::WA_DontShowOnScreen);
        view.show();
        EXPECT_FALSE(model->projectsBusy());
        Tools::rendering = false;
    }
    ProjectsView view(*model, live, clock);
    view.setAttribute(Qt::WA_DontShowOnScreen);
    view.show();
    EXPECT_TRUE(model->projectsBusy());
    EXPECT_EQ(view.waitingText(), "Finding your projects");
    executor.finishAll();  // the finder found nothing
    EXPECT_EQ(view.waitingText(), "No projects found in your folders yet.");
    EXPECT_EQ(view.chipTexts(), (QStringList{"0 running", "0 bytes memory", "Measuring build folders"}));
}

TEST_F(ProjectFlows, EachCardOffersItsActionAndTheButtonsCallIt) {
    seedFindings();
    model->setProjects({web({tree(41, 120 * MB)}), notes()});
    ProjectsView view(*model, live, clock);
    // Gives the view's own actions a set of empty facts, so its buttons do not depend on what the
    // fixture's probes last reported.
    view.actions().setFacts([] { return ProjectFacts{}; });
    ASSERT_EQ(view.cards().size(), 2u);
    // The cast gives null for any other kind of button, and the assertion below stops the test
    // before either pointer is used.
    auto* stop = qobject_cast<SecondaryButton*>(view.cards()[0]->action());
    auto* free = qobject_cast<SecondaryButton*>(view.cards()[1]->action());
    ASSERT_TRUE(stop && free);
    EXPECT_EQ(stop->text(), "Stop leftover");
    EXPECT_EQ(free->text(), "Free idle apps, 200 MB");

    // Arming and disarming change the one button in place; its bar fades out.
    free->setHovered(true);
    free->click();
    // Comparing pointers shows that the button was relabelled and not replaced. A new button would
    // lose the hover state set above and could not animate from its old look.
    EXPECT_EQ(view.cards()[1]->action(), free);
    EXPECT_EQ(free->text(), "Click again to free");
    EXPECT_TRUE(free->armed());
    ASSERT_TRUE(free->countdown());
    scheduler.advance(AppModel::armSeconds + 0.1);
    EXPECT_EQ(model->armed(), std::nullopt);
    EXPECT_EQ(view.cards()[1]->action(), free);
    EXPECT_FALSE(free->armed());
    EXPECT_EQ(free->text(), "Free idle apps, 200 MB");
    EXPECT_TRUE(free->hovered());
    EXPECT_FALSE(free->countdown());
    free->click();
    EXPECT_EQ(view.cards()[1]->action(), free);
    EXPECT_TRUE(free->armed());

    EXPECT_EQ(view.cards()[0]->action(), stop) << "arming another card leaves this one as it is";
    stop->click();
    EXPECT_EQ(fixes.calls, std::vector<std::string>{"stop 41"});
    EXPECT_TRUE(view.actions().stopping(view.cards()[0]->card().id));
}

// A screen reader gets each card's status with the sentence its pill shows
// on hover, since nothing reads a tooltip aloud.
TEST_F(ProjectFlows, EachCardReadsItsStatusSentence) {
    model->setProjects({web({tree(41, 120 * MB)}), notes()});
    ProjectsView view(*model, live, clock);
    ASSERT_EQ(view.cards().size(), 2u);
    for (const ProjectCardView* card : view.cards()) {
        const QString sentence = QString::fromStdString(ProjectsText::statusSentence(card->card(), clock.now()));
        ASSERT_FALSE(sentence.isEmpty());
        // One match among the card's child widgets is enough. Widgets without an accessible
        // interface are passed over, so the test does not depend on which child carries the
        // sentence.
        bool read = false;
        for (QWidget* w : card->findChildren<QWidget*>()) {
            QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(w);
            read = read || (iface && iface->text(QAccessible::Name).contains(sentence));
        }
        EXPECT_TRUE(read) << card->card().name;
    }
}

TEST_F(ProjectFlows, TheHoverBorderEasesInAFixedFifthOfASecond) {
    ProjectCardView card(*model, *actions, clock, notes(), 1, 1);
    card.setHovered(true);
    Timeline::shared().advance(0.1);
    EXPECT_GT(card.hoverAmount(), 0);
    EXPECT_LT(card.hoverAmount(), 1);
    // Brings the total to 0.21 s, just past the 0.2 s the border takes, so the amount must be
    // exactly 1 and not merely close. The way back takes the same time.
    Timeline::shared().advance(0.11);
    EXPECT_EQ(card.hoverAmount(), 1);
    card.setHovered(false);
    Timeline::shared().advance(0.21);
    EXPECT_EQ(card.hoverAmount(), 0);
}

// Returns null when no card has that name, so callers assert before use. The bar test looks its
// cards up again after setting new projects and keeps no pointer from before.
ProjectCardView* cardNamed(const ProjectsView& view, const std::string& name) {
    for (ProjectCardView* c : view.cards())
        if (c->card().name == name) return c;
    return nullptr;
}

TEST_F(ProjectFlows, NewFiguresSpringTheBarsFromWhereTheyStood) {
    model->setProjects({web({tree(41, 120 * MB)}), notes()});
    ProjectsView view(*model, live, clock);
    ASSERT_NE(cardNamed(view, "web"), nullptr);
    EXPECT_EQ(cardNamed(view, "web")->buildBar()->shownFractions(), std::vector<double>{0.0});

    ProjectCard grown = web({tree(41, 120 * MB)});
    // The build bar is a share of the largest card: 100 MB against the 200 MB of notes gives 0.5.
    // Notes stays the largest at 1, and web still holds all the leftover memory, so those bars
    // have nothing to animate.
    grown.build = 100 * MB;
    model->setProjects({grown, notes()});
    ProjectCardView* webCard = cardNamed(view, "web");
    ProjectCardView* notesCard = cardNamed(view, "notes");
    ASSERT_TRUE(webCard && notesCard);
    Timeline::shared().advance(0.1);
    const double mid = webCard->buildBar()->shownFractions()[0];
    EXPECT_GT(mid, 0);
    // After a tenth of a second the bar has left 0 but not reached 0.5, which proves it springs
    // from its old place and does not jump.
    EXPECT_LT(mid, 0.5);
    EXPECT_FALSE(webCard->memoryBar()->moving()) << "its memory share stayed whole";
    EXPECT_FALSE(notesCard->buildBar()->moving()) << "still the largest";
    Timeline::shared().advance(2);
    EXPECT_DOUBLE_EQ(webCard->buildBar()->shownFractions()[0], 0.5);

    // The same figures once more move nothing.
    model->setProjects({grown, notes()});
    for (ProjectCardView* c : view.cards()) {
        EXPECT_FALSE(c->buildBar()->moving()) << c->card().name;
        EXPECT_FALSE(c->memoryBar()->moving()) << c->card().name;
    }
}

TEST_F(ProjectFlows, TheExplanationFadesAsTheCardSpringsToItsHeight) {
    model->setShared(SharedPackages{"shop", 3, 412, 1'930 * MB, 690 * MB});
    ProjectsView view(*model, live, clock);
    view.setAttribute(Qt::WA_DontShowOnScreen);
    view.resize(1000, 700);
    view.show();
    // Handling one round of layout events can post another, so several rounds run before the
    // closed height is read.
    for (int i = 0; i < 3; ++i) QCoreApplication::sendPostedEvents();
    SharedInsight* card = view.insight();
    ASSERT_NE(card, nullptr);
    const int closed = card->height();
    const auto afterimages = [card] {
        int n = 0;
        for (QWidget* w : card->findChildren<QWidget*>())
            if (Afterimage::is(w)) ++n;
        return n;
    };

    card->howButton()->click();
    // The natural height is the target and is known right after the click, while the shown height
    // still has to travel there from the closed one.
    const int open = card->naturalHeight();
    ASSERT_GT(open, closed);
    Timeline::shared().advance(0.08);
    EXPECT_GT(card->shownHeight(), closed);
    EXPECT_LT(card->shownHeight(), open);
    const double fading = VisualEffect::of(card->explanation())->combined().opacity;
    EXPECT_GT(fading, 0);
    EXPECT_LT(fading, 1);
    Timeline::shared().advance(2);
    EXPECT_EQ(card->shownHeight(), open);

    card->howButton()->click();
    // Closing works differently from opening: the text itself is hidden immediately so the layout
    // can shrink, and an afterimage takes over the fade.
    EXPECT_TRUE(card->explanation()->isHidden()) << "out of the layout at once";
    EXPECT_EQ(afterimages(), 1) << "its picture fades where it stood";
    Timeline::shared().advance(0.08);
    EXPECT_GT(card->shownHeight(), closed);
    EXPECT_LT(card->shownHeight(), open);
    for (int i = 0; i < 3; ++i) QCoreApplication::sendPostedEvents();
    test::keepPicture(view.grab().toImage(), "shared-packages-closing");
    Timeline::shared().advance(2);
    // A finished afterimage is removed by a deferred delete. Without running those deletes it
    // would still be found among the card's children and be counted.
    test::flushDeletes();
    EXPECT_EQ(card->shownHeight(), closed);
    EXPECT_EQ(afterimages(), 0);
}

TEST_F(ProjectFlows, TheExplanationStaysOpenAcrossTabs) {
    model->setShared(SharedPackages{"shop", 3, 412, 1'930 * MB, 690 * MB});
    {
        ProjectsView view(*model, live, clock);
        ASSERT_TRUE(view.insight());
        EXPECT_EQ(view.insight()->howButton()->text(), "Show how");
        EXPECT_TRUE(view.insight()->explanation()->isHidden());
        view.insight()->howButton()->click();
        // The open state is kept in the model and not in the view, which is why it outlives this
        // block and the next view starts with the explanation showing.
        EXPECT_TRUE(model->showHow());
        EXPECT_EQ(view.insight()->howButton()->text(), "Hide");
    }
    ProjectsView again(*model, live, clock);
    EXPECT_EQ(again.insight()->howButton()->text(), "Hide");
    EXPECT_FALSE(again.insight()->explanation()->isHidden());
    model->setShared(std::nullopt);
    EXPECT_EQ(again.insight(), nullptr);
}

// At the default window size a card whose offer is shorter than the armed
// label shows that whole label once clicked: the stats give way to it.
TEST(ProjectCardAtWindowSize, TheArmedFreeButtonShowsItsWholeLabel) {
    test::designApp();
    // The rendering flag is global, so its old value is kept and put back after the scene's block
    // has ended, leaving other tests unaffected.
    const bool wasRendering = Tools::rendering;
    Tools::rendering = true;
    test::FakeTree tree{"armed-card"};
    {
        RenderScene scene(tree.folder("scene"));
        const auto idle = [](const std::string& name, std::vector<std::pair<std::string, std::int64_t>> apps) {
            ProjectCard c;
            c.id = "/home/dev/code/" + name;
            c.name = name;
            c.path = "~/code/" + name;
            for (const auto& [app, build] : apps) {
                const std::string id = c.id + "/" + app;
                c.apps.push_back({id, app, build, false, "project:" + id});
                c.idleItemIDs.push_back("project:" + id);
                // Runs from right to left: the app is added to the idle size, and the new sum is
                // copied to the build size. For notes that gives 820 MB, then 1'230 MB, in both
                // fields.
                c.build = c.idleBuild += build;
            }
            return c;
        };
        // Two compact cards share a row, as at this size they do.
        AppModel& m = scene.model();
        m.setTab(Tab::projects);
        m.setProjects(
            {idle("site", {{"site", 152 * MB}}), idle("notes", {{"mobile", 820 * MB}, {"desktop", 410 * MB}})});
        scene.draw();
        SecondaryButton* free = nullptr;
        for (auto* card : scene.view().findChildren<ProjectCardView*>())
            if (card->card().name == "site") free = qobject_cast<SecondaryButton*>(card->action());
        ASSERT_NE(free, nullptr);
        ASSERT_EQ(free->text(), "Free 152 MB");

        free->click();
        ASSERT_EQ(free->text(), "Click again to free");
        // Being static, the list can be reached by a lambda that captures nothing. It also
        // outlives the test, hence the clear() before use.
        static QStringList drawn;
        drawn.clear();
        const auto previous = Typeset::setLineWatcher([](const QString& line) { drawn << line; });
        const QImage picture = scene.draw();
        // The watcher is put back right after the draw, so lines drawn later by others are not
        // collected here.
        Typeset::setLineWatcher(previous);
        test::keepPicture(picture, "projects-card-armed");
        // The list is searched for a whole line, not for a part of one, so a label cut short with
        // an ellipsis would not match.
        EXPECT_TRUE(drawn.contains("Click again to free")) << drawn.join(" | ").toStdString();
        EXPECT_GE(free->width(), free->sizeHint().width());
    }
    Tools::rendering = wasRendering;
}

}  // namespace
}  // namespace kestrova
