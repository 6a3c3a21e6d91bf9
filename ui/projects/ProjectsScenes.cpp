/*
 * Sample projects and the named scenes that show them on the projects tab. Each scene pairs a name
 * with a function that puts the model into one state: waiting, empty, full, armed, before a first
 * scan, or stopping. The card functions build fresh values from constants and a fixed time, so a
 * scene can call notes() again just to get the same ids for arming or freeing. The monitor's state
 * is passed in but not used by these scenes.
 */
#include "ui/window/SceneStates.h"

#include "ui/projects/ProjectActions.h"
#include "ui/projects/ProjectsText.h"
#include "ui/projects/ProjectsView.h"
#include "ui/window/RenderScene.h"

#include <QApplication>
#include <QMetaObject>

namespace kestrova {

namespace {

constexpr std::int64_t MBs = 1'000'000;
constexpr Date now = RenderScene::fixedNow;
constexpr Date hour = 3600, day = 86'400;
const std::string home = "/home/dev";

// The id is the full path and the name its last part: "shop/api" becomes "/home/dev/code/shop/api"
// and "api". An idle application also gets an item id, "project:" plus that path, which is what
// makes it one that can be freed.
ProjectApp app(const std::string& folder, std::int64_t build, bool running, bool idle) {
    const std::string id = home + "/code/" + folder;
    const auto slash = folder.find_last_of('/');
    return {id, folder.substr(slash == std::string::npos ? 0 : slash + 1), build, running,
            idle ? std::optional<std::string>("project:" + id) : std::nullopt};
}

ProjectCard card(const std::string& folder) {
    ProjectCard c;
    c.id = home + "/code/" + folder;
    c.name = folder;
    c.path = "~/code/" + folder;
    return c;
}

// What runs in three applications of one folder, with helpers and servers.
ProjectCard shop() {
    ProjectCard c = card("shop");
    c.apps = {app("shop/storefront", 612 * MBs, true, false), app("shop/api", 248 * MBs, true, false),
              app("shop/admin", 196 * MBs, false, true)};
    c.claude = 2;
    c.mcp = 1;
    // Six ports, two more than a chip lists, so the cut after four can be seen.
    c.ports = {3000, 3001, 5173, 8080, 9229, 24678};
    c.editors = {"Cursor", "Zed"};
    c.memory = 2'410 * MBs;
    // The sum of the three applications, 612 + 248 + 196; of these just the idle 196 counts as
    // idleBuild.
    c.build = 1'056 * MBs;
    c.idleBuild = 196 * MBs;
    // Reading the optional is valid because admin, at index 2, is made with idle set.
    c.idleItemIDs = {*c.apps[2].itemID};
    c.running = true;
    c.lastChange = now - hour;
    return c;
}

// Running, with build folders but nothing idle, so its action is the "Kept" note instead of a
// button.
ProjectCard kestrel() {
    ProjectCard c = card("kestrel");
    c.editors = {"VS Code"};
    c.memory = 1'120 * MBs;
    c.build = 5'460 * MBs;
    c.running = true;
    c.lastChange = now - 2 * hour;
    return c;
}

ProjectCard web() {
    ProjectCard c = card("web");
    // Two trees to stop as well as idle build folders; the leftovers come first, so this card
    // offers to stop, not to free.
    c.leftovers = {Leftover(48'211, {48'211, 48'230}, "vite dev", c.id, "web", now - 5 * hour, 120 * MBs),
                   Leftover(51'907, {51'907}, "tsx watch", c.id + "/server", "web", now - 3 * hour, 64 * MBs)};
    c.build = 340 * MBs;
    c.idleBuild = 340 * MBs;
    c.idleItemIDs = {"project:" + c.id};
    c.lastChange = now - day;
    return c;
}

ProjectCard notes() {
    ProjectCard c = card("notes");
    c.apps = {app("notes/mobile", 820 * MBs, false, true), app("notes/desktop", 410 * MBs, false, true)};
    c.build = 1'230 * MBs;
    c.idleBuild = 1'230 * MBs;
    // Both applications are idle, so both item ids are present and the tip on the Free button
    // names the two.
    c.idleItemIDs = {*c.apps[0].itemID, *c.apps[1].itemID};
    c.lastChange = now - 3 * day;
    return c;
}

ProjectCard older() {
    ProjectCard c;
    c.id = "older";
    c.name = "Older projects";
    c.path = "blog, game-jam, old-api, portfolio, resume";
    c.apps = {app("game-jam", 930 * MBs, false, true), app("old-api", 512 * MBs, false, true),
              app("portfolio", 288 * MBs, false, true), app("blog", 140 * MBs, false, true),
              app("resume", 0, false, false)};
    // Totals are added up from the list: 930 + 512 + 288 + 140 gives 1,870 MB for both build and
    // idleBuild. The resume entry has no item id and adds nothing to either.
    for (const auto& a : c.apps) {
        c.build += a.build;
        if (a.itemID) {
            c.idleBuild += a.build;
            c.idleItemIDs.push_back(*a.itemID);
        }
    }
    c.lastChange = now - 94 * day;
    c.isOlder = true;
    return c;
}

std::vector<ProjectCard> cards() { return {shop(), kestrel(), web(), notes(), older()}; }

SharedPackages shopInsight() { return {"shop", 3, 412, 1'930 * MBs, 690 * MBs}; }

void onProjects(AppModel& m, std::vector<ProjectCard> list) {
    m.setTab(Tab::projects);
    m.setProjects(std::move(list));
}

}  // namespace

std::vector<SceneState> projectsScenes() {
    using Mon = MonitorCore::State;
    return {
        {"projects-waiting",
         [](AppModel& m, Mon&) {
             m.setTab(Tab::projects);
             m.setProjectsBusy(true);
         }},
        {"projects-empty", [](AppModel& m, Mon&) { m.setTab(Tab::projects); }},
        {"projects-full",
         [](AppModel& m, Mon&) {
             onProjects(m, cards());
             m.setShared(shopInsight());
             m.setShowHow(true);
             // The key depends on the card's id alone, so a newly built notes() arms the one
             // already in the list.
             m.setArmed(ProjectsText::armKey(notes()));
             // Frees the desktop application alone, so one card shows a freed cell beside one with
             // its size.
             m.setFreedProjects({notes().apps[1].id});
         }},
        {"projects-armed",
         [](AppModel& m, Mon&) {
             onProjects(m, {notes(), older(), web()});
             m.setArmed(ProjectsText::armKey(notes()));
             m.setFreedProjects({notes().apps[1].id});
         }},
        {"projects-first-scan",
         [](AppModel& m, Mon&) {
             // With no scan on record, cards show an ellipsis for their build folders although the
             // sample figures are set.
             m.setLastScan(std::nullopt);
             onProjects(m, {shop(), kestrel(), web(), notes()});
         }},
        {"projects-stopping",
         [](AppModel& m, Mon&) {
             onProjects(m, {web(), notes(), kestrel()});
             m.setShared(shopInsight());
             // A stop is under way when the picture is taken: the view exists
             // once the window is drawn, and its stop never answers here.
             QMetaObject::invokeMethod(
                 &m,
                 [&m] {
                     for (QWidget* w : QApplication::allWidgets())
                         if (auto* view = qobject_cast<ProjectsView*>(w)) {
                             // Replaced before the stop below starts, so nothing real is
                             // signalled; as the callback is dropped, the card stays in its
                             // stopping state.
                             view->actions().setStopper([](const std::vector<Leftover>&, std::function<void(int)>) {});
                             // The front card is web(), the one in this list with leftovers.
                             view->actions().stop(m.projects().front());
                         }
                 },
                 Qt::QueuedConnection);
         }},
    };
}

}  // namespace kestrova
