#pragma once

#include <QRectF>
#include <QString>
#include <QWidget>

#include "ui/design/Accessible.h"
#include "ui/design/Tooltip.h"

#include <functional>
#include <optional>
#include <vector>

class QPainter;

namespace kestrova {

class Anim;

// A panel that draws its rows itself. One layout pass both paints (with a
// painter) and records where the pointer can hover or click (without one),
// so hit tests always match the picture at the current width. The same pass
// tells a screen reader what each row reads (`say`), one accessible child
// per row, and changes to them are announced as the picture changes.
class Painted : public QWidget, public AccessibleItems {
    Q_OBJECT
public:
    struct Hit {
        QRectF rect;
        QString key;                  // what hovering it highlights
        std::function<void()> click;  // none: hover only
        QString tip;
        TipEdge edge = TipEdge::top;  // where the tip's bubble shows
    };

    explicit Painted(QWidget* parent = nullptr);
    ~Painted() override;
    QString hovered() const { return hover_; }
    // How far a key's hover look is shown now, 0..1: it comes and goes on
    // Motion hover (at once while rendering).
    double hoverAmount(const QString& key) const;
    // How much of some other key's hover is shown now, 0..1.
    double otherHover(const QString& key) const;
    // The pointer over a key, as the mouse would report it; tests call these.
    void enter(const QString& key);
    void leave(const QString& key);
    // A click at a point in the widget; true when something took it.
    bool clickAt(QPointF pos);
    QString tipAt(QPointF pos) const;
    // The hint the design system's bubble shows for a point, with the
    // rectangle it stands beside.
    std::optional<Hit> tipHitAt(QPointF pos) const;
    quint64 tipOwner() const { return tipOwner_; }
    std::vector<Hit> hits() const;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    // Data changed: new height, new picture.
    void refresh();

    // What a row reads and what its actions run, in reading order; the
    // layout calls it on the pass that collects them and nowhere else.
    void say(Accessible::Item item, std::vector<std::function<void()>> run = {}) const;
    int accessibleCount() const override { return int(spoken().size()); }
    Accessible::Item accessibleItem(int index) const override { return spoken()[std::size_t(index)].item; }
    void accessibleAction(int index, int action) override;
    int accessibleCurrent() const override { return current_; }
    // The row the keyboard is on: Up and Down move, Space runs its first action.
    int currentRow() const { return current_; }
    void setCurrent(int index);

protected:
    // Lays the panel out at `width`, painting when `p` is given and adding
    // hits to `hits` when given; returns the height.
    virtual double layout(QPainter* p, double width, std::vector<Hit>* hits) const = 0;
    // Whether anything painted within `r` can show in the paint under way.
    // A long list mostly lies outside what a repaint asks for (below the
    // fold), so layouts skip painting the rows it leaves out. True outside
    // a paint event.
    bool exposes(const QRectF& r) const { return !exposed_ || exposed_->intersects(r); }
    virtual void hoverChanged() {}
    // The pointer went down on a clickable key, or came up after it.
    virtual void pressChanged(const QString& /*key*/, bool /*down*/) {}
    // What a change of a key's hover repaints: its own hits unless told.
    virtual QRectF hoverArea(const QString& key) const;
    void paintEvent(QPaintEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void leaveEvent(QEvent*) override;
    bool event(QEvent*) override;
    void keyPressEvent(QKeyEvent*) override;
    void focusInEvent(QFocusEvent*) override;

private:
    struct Spoken {
        Accessible::Item item;
        std::vector<std::function<void()>> run;
    };
    const std::vector<Spoken>& spoken() const;
    // Tells the screen reader what changed since it last looked.
    void announceChanges();
    const Hit* at(QPointF pos, const std::vector<Hit>& hits, bool clickable) const;
    void startHover(QString from, QString to);
    void showTip(QPointF pos);
    // A tip whose part has gone or moved (its row removed, the rows below
    // moved up) would stand over another row: it goes.
    void dropStaleTip();
    QString hover_;
    QString fading_;  // the key whose hover is going
    Anim* hoverIn_;
    Anim* hoverOut_;
    QRect hoverDirty_;
    quint64 tipOwner_;
    QString tipKey_;
    QPointF tipAt_;     // where the pointer stood when the tip was asked
    QRectF tipPart_;    // the part the tip stands beside
    QString pressed_;
    std::optional<QRectF> exposed_;
    mutable std::vector<Spoken>* collecting_ = nullptr;
    mutable std::optional<std::vector<Spoken>> spoken_;
    std::vector<Accessible::Item> heard_;
    int current_ = -1;
};

}  // namespace kestrova
