#pragma once

#include "app/AppModel.h"
#include "ui/clean/CleanText.h"
#include "ui/design/Accessible.h"

#include <QAbstractScrollArea>
#include <QImage>
#include <QPointer>

#include <array>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace kestrova {

class Anim;

// The findings of the Clean tab by tier: one scrolling, custom-painted list
// over flattened rows of fixed heights (tier header 44, message 54, finding
// 56, More 46, "Show fewer" 40). Only the rows in view are painted, and the
// header of the section at the top stays pinned while its rows scroll
// beneath it. Every tick and every fold goes through the model.
class FindingsList : public QAbstractScrollArea, public AccessibleItems {
    Q_OBJECT
public:
    // `unreadable`: above the tiers, the folders the scan could not read.
    enum class RowKind { header, message, finding, more, showFewer, unreadable };
    struct Row {
        RowKind kind = RowKind::header;
        Tier tier = Tier::safe;
        std::size_t index = 0;  // the finding's place in its section
        double y = 0;           // top, in content coordinates
        double height = 0;
    };
    // What a point of the list means.
    enum class Target { none, row, finder, badge, info, link };
    struct Hit {
        int row = -1;  // into rows()
        Target target = Target::none;
        bool pinned = false;  // on the header pinned at the top
    };
    static constexpr double bottomPadding = 12;

    explicit FindingsList(AppModel& model, QWidget* parent = nullptr);
    ~FindingsList() override;

    const std::vector<Row>& rows() const { return rows_; }
    const CleanText::Section& section(Tier tier) const { return sections_[std::size_t(TierInfo::raw(tier))]; }
    const CleanItem* finding(const Row& row) const;
    double contentHeight() const;
    // The row of the header pinned at the top, or -1 when the top header sits in its place.
    int pinnedRow() const;
    // In the viewport's coordinates.
    Hit hitAt(QPointF at) const;
    QRectF rowRect(int row) const;
    // The tooltip a hover over `at` asks for, empty for none.
    QString tooltipAt(QPointF at) const;
    // How far a finding's tick box (spring 0.24 / 0.55) and its bar's colour
    // (the row's spring, 0.3 / 0.825) have come in, 0..1.
    double ticked(const std::string& id) const;
    double barTicked(const std::string& id) const;
    // How far a change of a tier's count has rolled in its header, 0..1.
    double countRoll(Tier tier) const;
    // Rows drawn by the last paint.
    int paintedRows() const { return painted_; }
    void scrollTo(double y);

    // What the pointer does, in viewport coordinates; tests call these too.
    void click(QPointF at);
    void hover(std::optional<QPointF> at);

    // One accessible child per row: a finding is a check box, a tier's
    // header a heading with its link as action, More and "Show fewer" buttons.
    int accessibleCount() const override { return int(rows_.size()); }
    Accessible::Item accessibleItem(int index) const override;
    QString accessibleKey(int index) const override;
    void accessibleAction(int index, int action) override;
    int accessibleCurrent() const override { return current_; }
    // The row the keyboard is on (Up and Down move it, Space acts on it).
    int currentRow() const { return current_; }
    void setCurrent(int index);

    // How findings are shown in the file manager; the desktop's own unless replaced.
    void setRevealer(std::function<void(const std::vector<std::string>&)> reveal) { reveal_ = std::move(reveal); }

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void scrollContentsBy(int dx, int dy) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    bool viewportEvent(QEvent*) override;
    void keyPressEvent(QKeyEvent*) override;
    void focusInEvent(QFocusEvent*) override;
    void focusOutEvent(QFocusEvent*) override;

private:
    struct Fade {
        QString key;
        Anim* anim = nullptr;
    };
    void rebuild();
    // The row above the tiers naming the folders the scan could not read; empty when none.
    QString unreadableLine() const;
    void selectionChanged();
    void updateRange();
    QString keyOf(const Hit& hit, bool target) const;
    double fadeOf(const QString& key) const;
    void moveFade(Fade& in, Fade& out, const QString& key);
    void paintRow(QPainter& p, int index, const QRectF& rect);
    void drawRow(QPainter& p, int index, const QRectF& rect);
    void showTip(const Hit& hit);
    void activate(int index);
    void keepCurrent();
    void rollCount(Tier tier, long long count);
    void announceTicks(const std::vector<std::string>& changed);

    AppModel& model_;
    std::array<CleanText::Section, 3> sections_;
    std::vector<Row> rows_;
    std::set<std::string> shownSelection_;
    struct Tick {
        Anim* box = nullptr;
        Anim* bar = nullptr;
    };
    std::map<std::string, Tick> ticks_;
    std::map<Tier, Anim*> unfold_;
    struct Count {
        long long shown = -1;  // none before the first build
        long long old = 0;
        Anim* roll = nullptr;
    };
    std::array<Count, 3> counts_;
    Fade rowIn_, rowOut_, targetIn_, targetOut_;
    Hit pressed_;
    Hit hovered_;
    QPointer<QWidget> tipAnchor_;
    quint64 tipOwner_;
    int painted_ = 0;
    int current_ = -1;
    QString currentKey_;
    std::function<void(const std::vector<std::string>&)> reveal_;
};

}  // namespace kestrova
