#pragma once

#include "core/Clock.h"
#include "engine/storage/StorageKinds.h"

#include <QPointer>
#include <QWidget>

#include <optional>
#include <set>
#include <string>

class QScrollArea;
class QVBoxLayout;

namespace kestrova {

class AppModel;
class Anim;
class AppsPanel;
class BigFilesPanel;
class CategoryList;
class DiskMap;
class Label;
class SecondaryButton;
class StorageEmpty;

// The Storage tab: a header with the measuring state, the disk map, and the
// categories beside the biggest files and the apps; the first measurement
// card while there is no report. Its own state is the set of open rows.
class StorageView : public QWidget {
    Q_OBJECT
public:
    StorageView(AppModel& model, const Clock& clock, QWidget* parent = nullptr);

    // The view state a newly built tab starts from; the snapshot states set
    // it, everyone else leaves it empty.
    struct Start {
        std::set<StorageKind> open;
        std::optional<FileKind> filter;
        bool allFiles = false;
        std::optional<std::string> hover;  // a slice id
    };
    static Start& start();

    // A slice of the disk map chose a category: open it and scroll to it.
    void select(StorageKind kind);
    const std::set<StorageKind>& open() const { return open_; }

    DiskMap* diskMap() const;
    CategoryList* list() const;
    BigFilesPanel* bigFiles() const;
    AppsPanel* apps() const;
    StorageEmpty* empty() const;
    QScrollArea* scroll() const { return scroll_; }
    // The header's right side: "measuring", "measured" or "" (nothing).
    QString headerState() const;
    QString pillText() const;
    QString measuredText() const;
    // The header's two groups and the pill's count, as laid out now.
    QWidget* busyGroup() const { return busyGroup_; }
    QWidget* idleGroup() const { return idleGroup_; }
    Label* pill() const { return pill_; }
    // Why no row offers Move to Trash now (the home away); empty while they may.
    QString trashOffText() const;
    // The scroll to a chosen category, 0..1 of the way.
    Anim* scrolling() const { return scrolling_; }

protected:
    void showEvent(QShowEvent*) override;

private:
    void sync();
    void syncHeader();
    void syncTrashOff();
    void showGroups(const QString& state);
    void scrollTo(int y);
    void toggle(StorageKind kind);

    AppModel& model_;
    const Clock& clock_;
    std::set<StorageKind> open_;
    QScrollArea* scroll_;
    QVBoxLayout* column_;
    Label* subtitle_;
    QWidget* header_;
    std::optional<QString> groups_;  // the header state the groups show
    Anim* scrolling_;
    QWidget* busyGroup_;
    Label* pill_;
    QWidget* idleGroup_;
    Label* measured_;
    Label* trashOff_;
    QWidget* body_;
    QPointer<DiskMap> map_;
    QPointer<CategoryList> list_;
    QPointer<BigFilesPanel> files_;
    QPointer<AppsPanel> apps_;
    QPointer<StorageEmpty> empty_;
};

// The card shown while there is no report at all: what the tab will show,
// and the button that starts the first measurement (a spinner while it runs).
class StorageEmpty : public QWidget {
    Q_OBJECT
public:
    explicit StorageEmpty(AppModel& model, QWidget* parent = nullptr);
    bool busy() const { return busy_; }
    QString title() const;
    QWidget* button() const { return button_; }
    void sync();

protected:
    void paintEvent(QPaintEvent*) override;

private:
    AppModel& model_;
    bool busy_ = false;
    QWidget* disc_;
    Label* title_;
    QWidget* button_;
    QWidget* note_;
};

}  // namespace kestrova
