#pragma once

#include "engine/cleanup/Projects.h"

#include <QObject>

#include <functional>
#include <set>
#include <string>
#include <vector>

namespace kestrova {

class AppModel;
class Monitor;

// What a project card's action does: stop its leftover trees, or free its
// idle build folders in two clicks. Nothing is signalled or deleted here:
// the process fixes, the monitor and the model's clean do it. The only
// state is which cards are stopping, and it goes with the screen.
class ProjectActions : public QObject {
    Q_OBJECT
public:
    ProjectActions(AppModel& model, Monitor& monitor, QObject* parent = nullptr);

    // Where the check before freeing reads working folders (the live
    // process table unless set).
    void setFacts(std::function<ProjectFacts()> facts) { facts_ = std::move(facts); }
    // What stops leftover trees (the model's process fixes unless set).
    using Stopper = std::function<void(const std::vector<Leftover>&, std::function<void(int stopped)>)>;
    void setStopper(Stopper stopper) { stopper_ = std::move(stopper); }

    bool stopping(const std::string& cardID) const { return stopping_.count(cardID) > 0; }
    // Stops the card's leftover trees as they are now; a click while they
    // are being stopped does nothing.
    void stop(const ProjectCard& card);
    // The first click arms the card's key; a second within 4 s frees,
    // unless something works in one of its folders by now.
    void free(const ProjectCard& card);

signals:
    void stoppingChanged(const std::string& cardID);

private:
    void freeNow(const ProjectCard& card);

    AppModel& model_;
    Monitor& monitor_;
    std::function<ProjectFacts()> facts_;
    Stopper stopper_;
    std::set<std::string> stopping_;
};

}  // namespace kestrova
