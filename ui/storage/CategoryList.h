#pragma once

#include "engine/storage/StorageReport.h"
#include "ui/storage/StorageRules.h"
#include "ui/storage/Painted.h"

#include <functional>
#include <map>
#include <set>

namespace kestrova {

class AppModel;
class Anim;
class ArmedLook;
class InfoTip;
class RollingText;

// "Where it goes": one row per category, largest first, each opening onto
// its biggest items; then System data (or Still measuring) and swap. Every
// bar is scaled against one common `largest`. Which rows are open belongs
// to the Storage tab.
class CategoryList : public Painted {
    Q_OBJECT
public:
    CategoryList(AppModel& model, std::function<void(StorageKind)> toggle, QWidget* parent = nullptr);
    void set(const StorageReport& report, std::int64_t system, std::int64_t swap, const std::set<StorageKind>& open);

    // The top of a category's row, none when the report has no such row.
    std::optional<double> rowTop(StorageKind kind) const;
    bool showsSwapRow() const { return swap_ >= 1; }
    std::int64_t largest() const;
    // The open section's link: the folder it opens, none for six categories.
    static std::optional<std::string> link(StorageKind kind);

    // How far a category's section is open, 0..1, as drawn now.
    double openness(StorageKind kind) const;
    // A category's byte count and the still-measuring file count, as drawn.
    RollingText* bytesText(StorageKind kind) const;
    RollingText* filesText() const { return filesText_; }

    // rowHeight: a row whose note takes one line; a longer note wraps and
    // each further line adds its height.
    static constexpr double headerHeight = 46, rowHeight = 56, linkHeight = 38;

    // A category's title within `width`: the "Partly measured" tag, the only
    // mark of an incomplete figure, always shows; the title gives way.
    struct TitleRow {
        double titleWidth = 0;
        std::optional<double> tagLeft;  // from the title's left
    };
    static TitleRow titleRow(double width, const QString& title, bool partly);

protected:
    double layout(QPainter* p, double width, std::vector<Hit>* hits) const override;
    void resizeEvent(QResizeEvent*) override;

private:
    double openSection(QPainter* p, double y, double width, const StorageCategory& c, std::vector<Hit>* hits) const;
    // Moves `y` below the row.
    void fixedRow(QPainter* p, double& y, double width, const QString& symbol, const QColor& tint,
                  const QString& title, std::int64_t bytes, const QString& note,
                  std::vector<Hit>* hits) const;
    void measuringRow(QPainter* p, double y, double width) const;
    // The open section at its share of opening: it fades and slides down
    // from under its head; gives the height it takes now.
    void animateOpening(StorageKind kind, bool open);
    double shownSection(QPainter* p, double y, double width, const StorageCategory& c, std::vector<Hit>* hits) const;

    AppModel& model_;
    std::function<void(StorageKind)> toggle_;
    StorageReport report_;
    mutable StorageRules::TrashVerdicts trash_;
    std::int64_t system_ = 0, swap_ = 0;
    std::set<StorageKind> open_;
    std::map<StorageKind, Anim*> opening_;
    std::map<StorageKind, RollingText*> bytesText_;
    RollingText* filesText_;
    bool given_ = false;
    ArmedLook* armed_;
    InfoTip* info_;
};

}  // namespace kestrova
