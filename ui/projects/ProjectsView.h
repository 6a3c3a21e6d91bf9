#pragma once

#include "core/Clock.h"

#include <QPointer>
#include <QWidget>

#include <set>
#include <string>
#include <vector>

class QScrollArea;
class QVBoxLayout;

namespace kestrova {

class AppModel;
class Monitor;
class ProjectActions;
class ProjectCardView;
class SharedInsight;

// The Projects tab: a header with four figures, the shared-packages insight
// when there is one, and the project cards in rows of one or two. Everything
// comes from the model; the cards are rebuilt when it changes.
class ProjectsView : public QWidget {
    Q_OBJECT
public:
    ProjectsView(AppModel& model, Monitor& monitor, const Clock& clock, QWidget* parent = nullptr);

    ProjectActions& actions() { return *actions_; }
    std::vector<ProjectCardView*> cards() const;
    SharedInsight* insight() const;
    QScrollArea* scroll() const { return scroll_; }
    // The header's chip texts and the waiting line as shown now.
    QStringList chipTexts() const;
    QString waitingText() const;

protected:
    void showEvent(QShowEvent*) override;

private:
    void rebuild();

    AppModel& model_;
    const Clock& clock_;
    ProjectActions* actions_;
    QScrollArea* scroll_;
    QVBoxLayout* column_;
    QPointer<SharedInsight> insight_;
    std::vector<QPointer<QWidget>> built_;
    std::vector<QPointer<ProjectCardView>> cards_;
    QStringList chipTexts_;
    QString waiting_;
    bool scanning_ = false;
    // Rows and the insight enter once; a rebuild keeps what was shown in place.
    std::set<std::string> entered_;
    bool insightEntered_ = false;
};

}  // namespace kestrova
