/*
 * Draws a toast and its countdown bar, and tells the model when the pointer rests on it. The first
 * show starts an animation from 1 to 0 over the toast's own seconds, and every step repaints the
 * bar. Hovering hides the bar and holds the toast in the model; leaving releases it and starts a
 * new, full countdown. The bar is a picture of time only: nothing here removes the toast when it
 * reaches 0.
 */
#include "ui/window/ToastView.h"

#include "app/AppModel.h"
#include "core/Palette.h"
#include "ui/design/Accessible.h"
#include "ui/design/Anim.h"
#include "ui/design/Buttons.h"
#include "ui/design/Colors.h"
#include "ui/design/Env.h"
#include "ui/design/GlyphBox.h"
#include "ui/design/Glyphs.h"
#include "ui/design/Shadow.h"
#include "ui/design/Shape.h"
#include "ui/design/Typeset.h"
#include "ui/design/VisualEffect.h"

#include <QHBoxLayout>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace kestrova {

namespace {

constexpr double radius = 13;

struct KindLook {
    const char* symbol;
    Color color;
};

// Shared by the round mark and the countdown bar, so the two keep the same colour for a kind.
KindLook look(Toast::Kind kind) {
    switch (kind) {
    case Toast::Kind::ok: return {"checkmark", Palette::green};
    case Toast::Kind::info: return {"info", Palette::blueText};
    case Toast::Kind::lock: return {"lock.fill", Palette::blueText};
    case Toast::Kind::problem: return {"exclamationmark", Palette::amber};
    }
    // Reached only by a value outside the listed kinds, which is then shown as info.
    return {"info", Palette::blueText};
}

class KindMark final : public QWidget {
public:
    explicit KindMark(Toast::Kind kind) : look_(look(kind)) { setFixedSize(24, 24); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(Colors::q(look_.color, 0.18));
        p.drawEllipse(QRectF(rect()));
        Glyphs::paint(p, Glyphs::boxAt(QRectF(rect()).center(), 11), look_.symbol, Colors::q(look_.color),
                      Weight::bold);
    }

private:
    KindLook look_;
};

}  // namespace

ToastView::ToastView(AppModel& model, Toast toast, QWidget* parent)
    : QWidget(parent), model_(model), toast_(std::move(toast)), left_(new Anim(1, this)) {
    // Read from toast_, not from the parameter, which has been moved from by now.
    const bool hasAction = toast_.action.has_value();
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(11, 9, hasAction ? 9 : 15, 9);
    row->setSpacing(11);
    row->addWidget(new KindMark(toast_.kind));
    TextStyle s;
    s.size = 12.5;
    s.color = Colors::q(Palette::text);
    s.lineSpacing = 2;
    s.maxLines = 0;
    text_ = new Label(QString::fromStdString(toast_.text), s);
    row->addWidget(text_, 1);
    if (hasAction) {
        action_ = new SecondaryButton(QString::fromStdString(*toast_.action));
        action_->setFullWidth(false);
        action_->setFixedButtonHeight(26);
        action_->setTone(SecondaryTone::warn);
        action_->setFontSize(12);
        row->addSpacing(4);
        row->addWidget(action_);
        connect(action_, &QAbstractButton::clicked, &model, [&model] { model.runToastAction(); });
    } else {
        // Without an action the pointer passes through to what lies beneath, so no enter event
        // arrives and such a toast is not held by hovering.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    connect(left_, &Anim::changed, this, qOverload<>(&QWidget::update));
    // One static text; its action button stays reachable as its action.
    Accessible::combine(this, QAccessible::StaticText, text_->text());
    VisualEffect::of(this)->setShadow("toast", {QColor(0, 0, 0, 115), 18, QPointF(0, 12), radius});
}

double ToastView::left() const { return left_->value(); }

QSize ToastView::sizeFor(int available) const {
    // The narrowest of three limits wins: a hint of 800 with 700 available gives 620, while a hint
    // of 300 stays 300. The height is then asked for that width, as narrower text wraps to more
    // lines; a layout without height-for-width answers -1 and its hint is used instead.
    const int w = std::min({layout()->sizeHint().width(), maxWidth, available});
    return {w, layout()->heightForWidth(w) > 0 ? layout()->heightForWidth(w) : layout()->sizeHint().height()};
}

void ToastView::showEvent(QShowEvent*) {
    // Qt sends a show event again whenever a hidden widget reappears; the flag keeps that from
    // repeating the announcement or refilling the bar.
    if (started_) return;
    started_ = true;
    // Spoken once, as it arrives.
    Accessible::announce(this);
    // Snapshots show the toast as it arrives, its bar full.
    if (!Env::rendering()) left_->run(1, 0, Curve::linear(toast_.seconds));
}

void ToastView::setHovered(bool on) {
    // Repeated calls with the same state stop here, so holdToast() is told of changes only and the
    // countdown is not restarted needlessly.
    if (on == hover_) return;
    hover_ = on;
    model_.holdToast(on);
    // The bar starts over from full with the after-hover time; it does not resume from where it
    // stood.
    if (!on) left_->run(1, 0, Curve::linear(AppModel::toastAfterHoverSeconds));
    update();
}

void ToastView::enterEvent(QEnterEvent*) { setHovered(true); }
void ToastView::leaveEvent(QEvent*) { setHovered(false); }

void ToastView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect());
    p.fillPath(Shape::rounded(r, radius), Colors::hex(0x2B2D34, 0.98));
    QLinearGradient edge(r.topLeft(), r.bottomLeft());
    edge.setColorAt(0, QColor(255, 255, 255, 36));
    edge.setColorAt(1, QColor(255, 255, 255, 13));
    p.setPen(QPen(QBrush(edge), 1));
    // Insetting by half a pixel keeps the 1-wide stroke inside the widget, and the radius shrinks
    // by the same half to stay parallel to the fill.
    p.drawPath(Shape::rounded(r.adjusted(0.5, 0.5, -0.5, -0.5), radius - 0.5));
    if (!hover_) {
        // The bar is inset 14 on both sides and shrinks towards the left: at width 388 it is 360
        // when full and 180 at one half.
        const double full = r.width() - 28;
        const QRectF bar(14, r.height() - 3, full * std::clamp(left(), 0.0, 1.0), 2);
        p.fillPath(Shape::capsule(bar), Colors::q(look(toast_.kind).color, 0.55));
    }
}

}  // namespace kestrova
