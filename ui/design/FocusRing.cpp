#include "ui/design/FocusRing.h"

#include "core/Palette.h"
#include "ui/design/Colors.h"
#include "ui/design/Shape.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QEvent>
#include <QFocusEvent>
#include <QPointer>
#include <QPainter>
#include <QWidget>

#include <algorithm>

namespace kestrova {

namespace {

// The ring over a widget whose children cover it (a scroll area's viewport, a
// tile's panel): a child above them that takes no mouse events and shows only
// while the widget has the keyboard's focus.
class OverRing final : public QWidget {
public:
    OverRing(QWidget* area, double radius) : QWidget(area), area_(area), radius_(radius) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_TranslucentBackground);
        setFocusPolicy(Qt::NoFocus);
        hide();
        area->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* o, QEvent* e) override {
        if (o == area_) {
            switch (e->type()) {
            case QEvent::FocusIn:
            case QEvent::FocusOut:
            case QEvent::Resize: follow(); break;
            default: break;
            }
        }
        return QWidget::eventFilter(o, e);
    }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        FocusRing::paint(p, rect(), radius_);
    }

private:
    void follow() {
        const bool on = FocusRing::shows(area_);
        if (on) {
            setGeometry(area_->rect());
            raise();
        }
        setVisible(on);
    }
    QWidget* area_;
    double radius_;
};

// The widget the keyboard (or the program, on its behalf) last gave the
// focus. A window's activation hands it to its first widget, or back to the
// one that had it: that counts only when the keyboard had put it there.
class FocusSource final : public QObject {
public:
    static FocusSource& shared() {
        static FocusSource* source = [] {
            auto* s = new FocusSource;
            if (qApp) qApp->installEventFilter(s);
            return s;
        }();
        return *source;
    }
    QPointer<QWidget> keyed;

protected:
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() != QEvent::FocusIn || !o->isWidgetType()) return false;
        auto* w = static_cast<QWidget*>(o);
        switch (static_cast<QFocusEvent*>(e)->reason()) {
            case Qt::MouseFocusReason:
            case Qt::PopupFocusReason:
            case Qt::MenuBarFocusReason: keyed = nullptr; break;
            case Qt::ActiveWindowFocusReason:
                if (keyed != w) keyed = nullptr;
                break;
            default: keyed = w; break;
        }
        return false;
    }
};

}  // namespace

namespace FocusRing {

void watch() { FocusSource::shared(); }

void around(QAbstractScrollArea* area) {
    area->setFocusPolicy(Qt::TabFocus);
    new OverRing(area, 8);
}

void over(QWidget* w, double radius) {
    w->setFocusPolicy(Qt::TabFocus);
    new OverRing(w, radius);
}

bool shows(const QWidget* w) {
    // A widget's focus policy without the click keeps clicks from taking
    // focus, so focus here came by Tab, an arrow, the program itself or a
    // window's activation; the last only after the keyboard had put it here.
    return w->hasFocus() && !(w->focusPolicy() & Qt::ClickFocus) && FocusSource::shared().keyed == w;
}

void paint(QPainter& p, const QRectF& rect, double radius) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const double in = width / 2;
    p.setPen(QPen(Colors::q(Palette::amber), width));
    p.setBrush(Qt::NoBrush);
    p.drawPath(Shape::rounded(rect.adjusted(in, in, -in, -in), std::max(0.0, radius - in)));
    p.restore();
}

}  // namespace FocusRing

}  // namespace kestrova
