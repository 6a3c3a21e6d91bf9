#pragma once

#include <QColor>
#include <QMap>
#include <QSet>
#include <QString>
#include <QVector>
#include <QWidget>

#include "ui/design/Accessible.h"

#include <functional>
#include <optional>
#include <vector>

namespace kestrova {

class Anim;

// The window's tab bar: one segment per tab, a raised pill under the
// selected one that slides with Motion snappy whoever changes the
// selection, and an orange attention dot on any tab. Tabs are identified by
// their number (the model's tab raw value). The bar never changes the
// selection itself: a click only asks through `select`.
class SegmentedTabs : public QWidget, public AccessibleItems {
    Q_OBJECT
public:
    struct Tab {
        int id;
        QString title;
    };
    // Home, Storage, Clean, Projects, Speed, This week.
    static const QVector<Tab>& allTabs();
    static const QMap<int, double>& defaultWidths();
    static constexpr double missingWidth = 70;
    static constexpr double segmentHeight = 26;
    static constexpr double inset = 3;
    // The whole bar for these widths (missing entries count 70).
    static QSizeF barSize(const QMap<int, double>& widths);

    explicit SegmentedTabs(int selection = 0, QSet<int> dot = {}, QMap<int, double> widths = defaultWidths(),
                           QWidget* parent = nullptr);

    void setSelection(int tab);
    int selection() const { return selection_; }
    void setDot(const QSet<int>& dot);
    QSet<int> dot() const { return dot_; }
    double widthOf(int tab) const;
    QRectF segmentRect(int tab) const;
    QRectF pillRect() const;  // where the pill is drawn now
    // The title colour drawn now for a tab (selection and hover mixed in).
    QColor titleColor(int tab) const;
    int hoveredTab() const { return hover_; }
    void setHoveredTab(int tab);  // -1: none
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }
    // The segment the keyboard is on (Left and Right move it).
    int currentTab() const;

    // A page tab list with one page tab per segment.
    QAccessible::Role accessibleRole() const override { return QAccessible::PageTabList; }
    int accessibleCount() const override;
    Accessible::Item accessibleItem(int index) const override;
    void accessibleAction(int index, int action) override;
    int accessibleCurrent() const override { return current_; }

signals:
    void select(int tab);

protected:
    void paintEvent(QPaintEvent*) override;
    void keyPressEvent(QKeyEvent*) override;
    void focusInEvent(QFocusEvent*) override;
    void focusOutEvent(QFocusEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void leaveEvent(QEvent*) override;

private:
    int tabAt(QPointF pos) const;
    Anim* hoverAnim(int tab);
    Anim* dotAnim(int tab);
    double onNow(int tab) const;  // how white the title is drawn now, 0..1
    static void paintRestingDot(QPainter& p, const QRectF& dot);
    int selection_;
    int previous_;
    // Where the pill and the titles were drawn when the last slide began, so
    // a change in mid-slide carries on from there.
    QRectF slideFrom_;
    QMap<int, double> onFrom_;
    QSet<int> dot_;
    QMap<int, double> widths_;
    int hover_ = -1;
    int pressed_ = -1;
    int current_ = -1;  // an index into allTabs()
    Anim* slide_;
    QMap<int, Anim*> hoverAnims_;
    QMap<int, Anim*> dotAnims_;
};

// A compact segmented control over any values, each with its title and
// width. A click sets the selection with a spring (0.3 / 0.85, fixed); a
// selection that matches no item shows no pill.
class MiniTabs : public QWidget, public AccessibleItems {
    Q_OBJECT
public:
    struct Item {
        QString value;
        QString title;
        double width;
    };
    static constexpr double segmentHeight = 22;
    static constexpr double inset = 2;

    explicit MiniTabs(QVector<Item> items, QString selection = {}, QWidget* parent = nullptr);
    // Moves the pill with the control's spring, as a click does.
    void setSelection(const QString& value);
    QString selection() const { return selection_; }
    int selectedIndex() const;  // -1 when no item matches
    QRectF segmentRect(int index) const;
    std::optional<QRectF> pillRect() const;
    QColor titleColor(int index) const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

    QAccessible::Role accessibleRole() const override { return QAccessible::PageTabList; }
    int accessibleCount() const override { return int(items_.size()); }
    Accessible::Item accessibleItem(int index) const override;
    void accessibleAction(int index, int action) override;
    int accessibleCurrent() const override { return current_; }

signals:
    void selectionChanged(const QString& value);

protected:
    void paintEvent(QPaintEvent*) override;
    void keyPressEvent(QKeyEvent*) override;
    void focusInEvent(QFocusEvent*) override;
    void focusOutEvent(QFocusEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;

private:
    int indexAt(QPointF pos) const;
    QVector<Item> items_;
    QString selection_;
    int previous_ = -1;
    std::optional<QRectF> slideFrom_;  // the pill drawn when the last slide began
    int pressed_ = -1;
    int current_ = -1;
    Anim* slide_;
};

// The keys of a row of segments: Left and Right move `current` within
// `count`, Space and Return choose it. Whether the key was one of these.
bool segmentKey(QWidget* w, QKeyEvent* e, int& current, int count, const std::function<void(int)>& choose);

}  // namespace kestrova
