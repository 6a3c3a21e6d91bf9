#pragma once

#include <QApplication>
#include <QEvent>
#include <QObject>
#include <QPaintEvent>
#include <QRegion>
#include <QWidget>

#include <functional>

namespace kestrova::test {

// The paint events one widget receives and the area they cover, counted
// after the pending repaints are flushed with settle().
class PaintWatch : public QObject {
public:
    explicit PaintWatch(QWidget* w) : widget_(w) { w->installEventFilter(this); }
    // Delivers the repaints asked for so far, then forgets what was counted.
    void settle() {
        // A window just shown is exposed, then painted once more.
        flush();
        flush();
        reset();
    }
    void flush() { QApplication::processEvents(); }
    void reset() {
        paints = 0;
        layouts = 0;
        area = QRegion();
    }
    int paints = 0;
    int layouts = 0;  // layout requests the widget received
    QRegion area;
    std::function<void()> onPaint;

protected:
    bool eventFilter(QObject* o, QEvent* e) override {
        if (o != widget_) return false;
        if (e->type() == QEvent::Paint) {
            ++paints;
            area += static_cast<QPaintEvent*>(e)->region();
            if (onPaint) onPaint();
        } else if (e->type() == QEvent::LayoutRequest) {
            ++layouts;
        }
        return false;
    }

private:
    QWidget* widget_;
};

}  // namespace kestrova::test
