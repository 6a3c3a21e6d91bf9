/*
 * Carries out the two actions of a project card: stopping its leftover process trees and freeing
 * its findings. Both finish in callbacks that report to the model, so those hold copies of what
 * they need from the card and reach the model by pointer. Stopping marks the card as busy until
 * its callback runs; freeing goes through the model's arm step, checks again for running work, and
 * marks applications as freed before the clean, taking back the marks that the result does not
 * bear out.
 */
#include "ui/projects/ProjectActions.h"

#include "app/AppModel.h"
#include "app/Monitor.h"
#include "ui/projects/ProjectsText.h"

#include <QPointer>

namespace kestrova {

ProjectActions::ProjectActions(AppModel& model, Monitor& monitor, QObject* parent)
    : QObject(parent),
      model_(model),
      monitor_(monitor),
      facts_([] { return ProjectFacts::live(); }),
      stopper_([&model](const std::vector<Leftover>& trees, std::function<void(int)> done) {
          model.stopLeftovers(trees, std::move(done));
      }) {}

void ProjectActions::stop(const ProjectCard& card) {
    // A second click on a card whose stop is still running does nothing.
    if (stopping(card.id)) return;
    stopping_.insert(card.id);
    emit stoppingChanged(card.id);
    // The toast speaks of the trees as they were at the click.
    const std::vector<Leftover> trees = card.leftovers;
    AppModel* model = &model_;
    Monitor* monitor = &monitor_;
    // This object may be gone when the stop ends. The toast and the refresh go through the model
    // regardless, and only the busy mark needs self.
    QPointer<ProjectActions> self(this);
    stopper_(trees, [model, monitor, self, trees, id = card.id, name = card.name](int stopped) {
        std::set<std::int32_t> roots;
        for (const auto& tree : trees) roots.insert(tree.id);
        // Trees still alive come back at the monitor's next search.
        monitor->forgetLeftovers(roots);
        // One stopped tree is enough for the good toast, even if others remain.
        if (stopped >= 1)
            model->say(ProjectsText::stopToast(name, trees), Toast::Kind::ok);
        else
            model->say(ProjectsText::stopFailed, Toast::Kind::problem);
        if (self) {
            // Erased before the signal, so a receiver that asks stopping() gets the new state.
            self->stopping_.erase(id);
            emit self->stoppingChanged(id);
        }
        model->refreshProjects(false);
    });
}

void ProjectActions::free(const ProjectCard& card) {
    // The callback keeps its own copy of the card, as the caller's reference may not last until it
    // runs.
    model_.arm(ProjectsText::armKey(card), [this, card] { freeNow(card); });
}

void ProjectActions::freeNow(const ProjectCard& card) {
    const std::vector<CleanItem> findings = ProjectsText::findingsToFree(card, model_.items());
    // The card may be older than what runs now: a dev server started since
    // must not lose its node_modules.
    std::vector<std::string> ids;
    for (const auto& item : findings) ids.push_back(item.id);
    const auto& snapshot = monitor_.snapshot();
    // Without a snapshot nobody can tell whether the findings are in use, so that refuses too.
    // With no findings the check is skipped.
    if (!ids.empty() && (!snapshot || !Projects::busyFindings(ids, *snapshot, monitor_.leftovers(), facts_()).empty())) {
        model_.say(ProjectsText::freeRefused(card.name), Toast::Kind::info);
        model_.refreshProjects(false);
        return;
    }
    const std::set<std::string> marked = ProjectsText::idleApps(card);
    model_.modifyFreedProjects([&](std::set<std::string>& freed) { freed.insert(marked.begin(), marked.end()); });
    AppModel* model = &model_;
    model_.clean(findings, std::string(CleanSource::projects), ProjectsText::cleanLabel(card),
                 [model, card, marked](const std::optional<CleanReport>& report) {
                     // Only what the clean really removed stays freed; a refusal keeps nothing.
                     const std::set<std::string> kept =
                         report ? ProjectsText::freedApps(card, report->removedIDs) : std::set<std::string>{};
                     std::set<std::string> drop;
                     // If a, b and c were marked and only a is kept, b and c lose their marks.
                     // Without a report all three do.
                     for (const auto& id : marked)
                         if (!kept.count(id)) drop.insert(id);
                     if (drop.empty()) return;
                     model->modifyFreedProjects([&](std::set<std::string>& freed) {
                         for (const auto& id : drop) freed.erase(id);
                     });
                 });
}

}  // namespace kestrova
