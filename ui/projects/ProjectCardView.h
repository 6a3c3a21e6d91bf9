#pragma once

#include "core/Clock.h"
#include "engine/cleanup/Projects.h"

#include <QPointer>
#include <QWidget>

#include <cstdint>

class QGridLayout;
class QHBoxLayout;

namespace kestrova {

class Anim;
class AppModel;
class Panel;
class ProjectActions;
class StackedBar;

// One application of a card: its dot, its name and what its build folders
// weigh, or "freed" at half opacity once the user freed them.
class ProjectAppCell : public QWidget {
    Q_OBJECT
public:
    ProjectAppCell(const ProjectApp& app, bool freed, QWidget* parent = nullptr);
    bool freed() const { return freed_; }
    QString value() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    ProjectApp app_;
    bool freed_;
};

// One project: who it is, what runs in it, its applications, what its
// processes and build folders weigh, and the one thing worth doing now.
class ProjectCardView : public QWidget {
    Q_OBJECT
public:
    ProjectCardView(AppModel& model, ProjectActions& actions, const Clock& clock, const ProjectCard& card,
                    std::int64_t maxMem, std::int64_t maxBuild, QWidget* parent = nullptr);

    const ProjectCard& card() const { return card_; }
    // The control at the end of the stats row (none when nothing is worth doing).
    QWidget* action() const { return action_; }
    bool hovered() const { return hover_; }
    void setHovered(bool on);
    // The border's share of its hover colour now.
    double hoverAmount() const;
    // The memory and build-folder bars; a card made for new figures springs
    // its bars from what the card it replaces showed.
    StackedBar* memoryBar() const { return memoryBar_; }
    StackedBar* buildBar() const { return buildBar_; }
    void springBarsFrom(const ProjectCardView& before);

protected:
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;

private:
    QWidget* header();
    QWidget* chips();
    QWidget* stats();
    void syncApps();
    void syncAction();
    void syncArmed();
    void applyBorder();

    AppModel& model_;
    ProjectActions& actions_;
    const Clock& clock_;
    ProjectCard card_;
    std::int64_t maxMem_;
    std::int64_t maxBuild_;
    bool hover_ = false;
    bool armedShown_ = false;
    Anim* border_;
    Panel* panel_;
    QGridLayout* grid_ = nullptr;
    QHBoxLayout* statsRow_ = nullptr;
    StackedBar* memoryBar_ = nullptr;
    StackedBar* buildBar_ = nullptr;
    QPointer<QWidget> action_;
};

}  // namespace kestrova
