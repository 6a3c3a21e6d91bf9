/*
 * Keeps one capsule in step with the model's clean and scan progress. Each progress signal runs
 * refresh(), which asks content() what to show and then updates the current capsule in place,
 * swaps it for a new one or lets it leave. The capsule reports back through two signals: resized()
 * makes the pill centre its children again, and stop() cancels the scan. shown_ marks the current
 * capsule, but one that is leaving stays a child until it is destroyed, so sizing goes through the
 * children and not through shown_. A small accessibility class gives screen readers the same
 * content.
 */
#include "ui/design/ActivityPill.h"

#include "app/AppModel.h"
#include "core/Motion.h"
#include "core/Palette.h"
#include "ui/design/Anim.h"
#include "ui/design/Colors.h"
#include "ui/design/Glyphs.h"
#include "ui/design/Indicators.h"
#include "ui/design/Presence.h"
#include "ui/design/Shape.h"
#include "ui/design/Typeset.h"
#include "ui/design/VisualEffect.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace kestrova {

namespace {

// The label is laid out at its full width, so it needs no elision.
TextStyle pillText() {
    TextStyle s;
    s.size = 11.5;
    s.weight = Weight::semibold;
    s.monoDigits = true;
    s.color = Colors::q(Palette::textChip);
    s.elide = Elide::none;
    return s;
}

// The pill reads as one element: its status line as the name, a button
// only while it can stop the scan.
class CapsuleAccessible : public QAccessibleWidget {
public:
    // The role is fixed when the interface is made. That holds in the pill because refresh()
    // builds a new capsule whenever `stoppable` changes.
    explicit CapsuleAccessible(PillCapsule* w)
        : QAccessibleWidget(w, w->content().stoppable ? QAccessible::Button : QAccessible::StaticText) {}
    PillCapsule* capsule() const { return static_cast<PillCapsule*>(widget()); }
    // Hides the ring and the label, so the status line is not read a second time as a child.
    int childCount() const override { return 0; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QString text(QAccessible::Text t) const override {
        // Reads the content and not the drawn line, so pointing at the pill does not rename it to
        // "Stop scan".
        if (t == QAccessible::Name) return capsule()->content().text;
        if (t == QAccessible::Description || t == QAccessible::Help)
            return PillCapsule::hint(capsule()->content().stoppable);
        return QAccessibleWidget::text(t);
    }
    QStringList actionNames() const override {
        if (capsule()->content().stoppable) return {pressAction()};
        return {};
    }
    void doAction(const QString& name) override {
        // Takes the same signal as a click, so the pill's own checks apply here too.
        if (name == pressAction() && capsule()->content().stoppable) emit capsule()->stop();
    }
};

// Null for other classes lets Qt go on to its other factories.
QAccessibleInterface* capsuleAccessible(const QString&, QObject* object) {
    if (auto* c = qobject_cast<PillCapsule*>(object)) return new CapsuleAccessible(c);
    return nullptr;
}

}  // namespace

// ---- PillCapsule

PillCapsule::PillCapsule(const ActivityContent& content, QWidget* parent)
    : QWidget(parent), content_(content), hoverAnim_(new Anim(0, this)) {
    // A static local is initialised once per process, so however many capsules come and go, one
    // factory is installed.
    static const bool factory = [] {
        QAccessible::installFactory(capsuleAccessible);
        return true;
    }();
    (void)factory;
    setAttribute(Qt::WA_TranslucentBackground);
    // Hover depends on the capsule's shape, not just its rectangle, so moves must arrive with no
    // button held.
    setMouseTracking(true);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    ring_ = new ProgressRing(content.fraction, 13, 2, Colors::q(Palette::amber), this);
    ring_->move(int(leading + (ringBox - ring_->width()) / 2), int((pillHeight - ring_->height()) / 2));
    label_ = new Label(content.text, pillText(), this);
    // Otherwise the label would take the moves and clicks meant for the capsule around it.
    label_->setAttribute(Qt::WA_TransparentForMouseEvents);
    connect(hoverAnim_, &Anim::changed, this, &PillCapsule::applyHover);
    setAccessibleName(content.text);
    setAccessibleDescription(hint(content.stoppable));
    // Sets the first text without a roll and gives the capsule its first size. Nobody is connected
    // to resized() yet, so the pill calls fit() itself after creating one.
    relabel(Curve::linear(0));
}

QString PillCapsule::hint(bool stoppable) {
    return stoppable ? QStringLiteral("Stops the scan and keeps the last results") : QString();
}

// Equal content returns early, so a repeated progress signal does not restart the roll. content_
// is replaced before relabel(), which reads the new line from it.
void PillCapsule::setContent(const ActivityContent& content, const Curve& textCurve) {
    if (content == content_) return;
    content_ = content;
    ring_->setFraction(content.fraction);
    setAccessibleName(content.text);
    setAccessibleDescription(hint(content.stoppable));
    relabel(textCurve);
    applyHover();
}

// Only a change of hoverStop() moves anything: over a clean pill the hover is recorded, but the
// text and ring stay.
void PillCapsule::setHovered(bool on) {
    if (on == hover_) return;
    bool wasStop = hoverStop();
    hover_ = on;
    if (hoverStop() == wasStop) return;
    const Curve curve = Curve::of(Motion::hover());
    hoverAnim_->to(hoverStop() ? 1 : 0, curve);
    relabel(curve);
}

double PillCapsule::hoverAmount() const { return std::clamp(hoverAnim_->value(), 0.0, 1.0); }

QString PillCapsule::shownText() const { return hoverStop() ? stopText() : content_.text; }

// The order matters: the transition must be set before the text it applies to, and sizeHint()
// measures the label's new text. resized() goes last, when the parent can read the final width.
void PillCapsule::relabel(const Curve& curve) {
    label_->setContentTransition(ContentTransition::numeric, curve);
    label_->setText(shownText());
    QSize hint = label_->sizeHint();
    label_->setGeometry(int(leading + ringBox + spacing), int(std::round((pillHeight - hint.height()) / 2.0)),
                        hint.width(), hint.height());
    updateGeometry();
    resize(sizeHint());
    emit resized();
}

void PillCapsule::applyHover() {
    // The ring fades out while the cross fades in.
    Look l;
    l.opacity = 1 - hoverAmount();
    VisualEffect::of(ring_)->setLook("hover", l);
    update();
}

// The fixed parts add up to 8 + 14 + 7 + 11 = 40, so a text 80.3 wide gives a capsule of 121 by
// 26.
QSize PillCapsule::sizeHint() const {
    double w = leading + ringBox + spacing + Typeset::width(label_->style(), label_->text()) + trailing;
    return {int(std::ceil(w)), int(pillHeight)};
}

// The corners outside the round ends count neither as hover nor as a click.
bool PillCapsule::onCapsule(QPointF pos) const { return Shape::capsule(QRectF(rect())).contains(pos); }

void PillCapsule::mouseMoveEvent(QMouseEvent* e) { setHovered(onCapsule(e->position())); }

void PillCapsule::leaveEvent(QEvent*) { setHovered(false); }

void PillCapsule::mousePressEvent(QMouseEvent* e) {
    pressed_ = e->button() == Qt::LeftButton && onCapsule(e->position());
}

void PillCapsule::mouseReleaseEvent(QMouseEvent* e) {
    // A click needs both press and release on the capsule; dragging off before letting go cancels
    // it.
    bool tap = pressed_ && e->button() == Qt::LeftButton && onCapsule(e->position());
    pressed_ = false;
    if (tap && content_.stoppable) emit stop();
}

void PillCapsule::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QRectF r(rect());
    double h = hoverAmount();
    Shape::fill(p, r, r.height() / 2, QColor::fromRgbF(1, 1, 1, float(0.055 + (0.09 - 0.055) * h)));
    Shape::strokeInside(p, r, r.height() / 2, 1, QColor::fromRgbF(1, 1, 1, 0.08f));
    if (h > 0) {
        // About 10.37 a side, which puts the cross at x 9.82 and y 7.82, centred in the ring's
        // box.
        double g = 8.5 / 0.82;  // a symbol of 8.5 points
        QRectF box(leading + (ringBox - g) / 2, (pillHeight - g) / 2, g, g);
        p.setOpacity(h);
        Glyphs::paint(p, box, QStringLiteral("xmark"), Colors::q(Palette::text), Weight::heavy);
    }
}

// ---- ActivityPill

ActivityPill::ActivityPill(AppModel& model, QWidget* parent) : QWidget(parent), model_(model) {
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(&model, &AppModel::scanProgressChanged, this, &ActivityPill::refresh);
    connect(&model, &AppModel::cleanProgressChanged, this, &ActivityPill::refresh);
    refresh();
    // Set after the first refresh(), so a capsule present from the start simply shows, and later
    // ones animate.
    built_ = true;
}

ActivityPill::~ActivityPill() {
    // Capsules die after this part of the pill; they must not call back.
    for (auto* c : findChildren<PillCapsule*>(Qt::FindDirectChildrenOnly)) disconnect(c, nullptr, this, nullptr);
}

long long ActivityPill::percent(double fraction) {
    // NaN would pass through the clamp and has no defined conversion to an integer; infinities
    // become 0 here as well. An ordinary 0.125 gives 12.5 and rounds to 13.
    if (!std::isfinite(fraction)) fraction = 0;
    // Kept inside the range a long long holds before converting.
    double p = std::clamp(std::round(fraction * 100), -1e15, 1e15);
    return static_cast<long long>(p);
}

std::optional<ActivityContent> ActivityPill::content(const std::optional<CleanProgress>& clean,
                                                     const std::optional<ScanProgress>& scan,
                                                     std::optional<double> scanFraction) {
    if (clean) {
        // The item being removed now, counted from 1, never past the total.
        int n = std::min(clean->done + 1, clean->total);
        // With 4 of 10 done this reads "Cleaning 5 of 10" at 0.5. A total of 0 gives "Cleaning 0
        // of 0" at 0, as the divisor is at least 1.
        return ActivityContent{double(n) / std::max(clean->total, 1),
                               QStringLiteral("Cleaning %1 of %2").arg(n).arg(clean->total), false};
    }
    if (scan) {
        QString text = scanFraction ? QStringLiteral("Scanning · %1%").arg(percent(*scanFraction))
                                    : QStringLiteral("Scanning");
        return ActivityContent{scanFraction, text, true};
    }
    return std::nullopt;
}

void ActivityPill::refresh() {
    auto now = content(model_.cleanProgress(), model_.scanProgress(), model_.scanFraction());
    const Curve curve = Curve::of(Motion::snappy());
    // `stoppable` is true for a scan and false for a clean, so it also tells the two apart: same
    // kind updates in place, another kind swaps.
    if (shown_ && now && shown_->content().stoppable == now->stoppable) {
        shown_->setContent(*now, curve);
        return;
    }
    const Transition pop = Transition::riseFade(0, 0.85, 0);
    if (shown_) {
        PillCapsule* old = shown_;
        // Cleared first, so the leaving capsule no longer counts as current.
        shown_ = nullptr;
        if (built_) {
            Presence::remove(old, pop, curve);
            // When destroyed() is emitted the PillCapsule part is already gone, so fit() no longer
            // finds the old capsule and the pill can shrink.
            connect(old, &QObject::destroyed, this, &ActivityPill::fit);
        } else {
            delete old;
        }
    }
    if (now) {
        auto* c = new PillCapsule(*now, this);
        connect(c, &PillCapsule::resized, this, &ActivityPill::fit);
        connect(c, &PillCapsule::stop, this, [this, c] {
            // A capsule can still be clicked while it leaves; such a click must not cancel the
            // scan.
            if (c == shown_ && c->content().stoppable) model_.cancelScan();
        });
        shown_ = c;
        if (built_)
            Presence::insert(c, pop, curve);
        else
            c->show();
    }
    fit();
}

// The widest child counts, leaving ones included; with none the width is 0 and the height stays.
QSize ActivityPill::sizeHint() const {
    int w = 0;
    for (auto* c : findChildren<PillCapsule*>(Qt::FindDirectChildrenOnly)) w = std::max(w, c->width());
    return {w, int(PillCapsule::pillHeight)};
}

// With a leaving capsule 130 wide and a new one 100 wide, the pill is 130 and the new one sits at
// x 15.
void ActivityPill::fit() {
    QSize s = sizeHint();
    // Capsules share the centre, so a leaving one and its successor overlap.
    for (auto* c : findChildren<PillCapsule*>(Qt::FindDirectChildrenOnly))
        c->move((s.width() - c->width()) / 2, 0);
    updateGeometry();
    resize(s);
}

}  // namespace kestrova
