#pragma once

#include <QRectF>
#include <QString>
#include <QWidget>

#include <functional>
#include <vector>

class QPainter;

namespace kestrova {

// A panel that draws its rows itself. One layout pass both paints (with a
// painter) and records where the pointer can hover or click (without one),
// so hit tests always match the picture at the current width.
class Painted : public QWidget {
    Q_OBJECT
public:
    struct Hit {
        QRectF rect;
        QString key;                  // what hovering it highlights
        std::function<void()> click;  // none: hover only
        QString tip;
    };

    explicit Painted(QWidget* parent = nullptr);
    QString hovered() const { return hover_; }
    // The pointer over a key, as the mouse would report it; tests call these.
    void enter(const QString& key);
    void leave(const QString& key);
    // A click at a point in the widget; true when something took it.
    bool clickAt(QPointF pos);
    QString tipAt(QPointF pos) const;
    std::vector<Hit> hits() const;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    // Data changed: new height, new picture.
    void refresh();

protected:
    // Lays the panel out at `width`, painting when `p` is given and adding
    // hits to `hits` when given; returns the height.
    virtual double layout(QPainter* p, double width, std::vector<Hit>* hits) const = 0;
    virtual void hoverChanged() {}
    void paintEvent(QPaintEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void leaveEvent(QEvent*) override;
    bool event(QEvent*) override;

private:
    const Hit* at(QPointF pos, const std::vector<Hit>& hits, bool clickable) const;
    QString hover_;
    QString pressed_;
};

}  // namespace kestrova
