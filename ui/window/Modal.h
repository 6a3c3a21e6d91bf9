#pragma once

#include <QEvent>
#include <QPointer>
#include <QWidget>

#include <functional>

class QVBoxLayout;

namespace kestrova {

class SecondaryButton;

// A dialog's surface: 22 points of padding, a fixed width, a dark rounded
// card with a thin inner border. Its shadow is the layer's to paint, since a
// widget cannot draw outside itself.
class ModalCard : public QWidget {
    Q_OBJECT
public:
    explicit ModalCard(double width, QWidget* parent = nullptr);
    QVBoxLayout* body() const { return body_; }
    // The card's height at its fixed width.
    int cardHeight() const;
    // The opaque colour inside its border.
    static QColor fill();

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QVBoxLayout* body_;
};

// A dialog footer's plain button beside its primary one: 36 points high,
// 13-point title, as wide as its title.
SecondaryButton* modalButton(const QString& title);

// Dims everything below it and holds one card in its centre. A press on the
// dim runs onDismiss when there is one and is swallowed either way.
class ModalLayer : public QWidget {
    Q_OBJECT
public:
    ModalLayer(ModalCard* card, std::function<void()> onDismiss, QWidget* parent = nullptr);
    ModalCard* card() const { return card_; }
    void setOnDismiss(std::function<void()> fn) { onDismiss_ = std::move(fn); }
    bool dismissible() const { return static_cast<bool>(onDismiss_); }
    // Where the card sits for the layer's current size.
    QRect cardRect() const;
    void place();
    // The card's controls Tab reaches, in focus-chain order.
    QList<QWidget*> tabStops() const;
    // Someone on the keyboard (focus on a control Tab reached) goes on into
    // the dialog: its first control takes the focus. False when nobody was.
    bool focusFirst();

    ~ModalLayer() override;
    // Whether the card stands still and opaque over what lies under the
    // layer: no fade or move on the layer or the card.
    bool cardRests() const;

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent*) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Tab cycles through the card's controls only.
    bool focusNextPrevChild(bool next) override;

private:
    // An opaque sibling under the layer over what the resting card covers,
    // so the screen below is not painted where the card paints every pixel.
    void syncCover();
    // A child added to the layer or card may be an effect: the cover goes at
    // once and comes back once the effect is seen to rest.
    void doubtCover();
    // What the layer's or the card's event `type` means for the cover:
    // showing, hiding, moving and `placed` (how the other one changes its
    // place) sync it, a new child doubts it.
    void coverSees(QEvent::Type type, QEvent::Type placed);
    ModalCard* card_;
    std::function<void()> onDismiss_;
    QPointer<QWidget> cover_;
};

}  // namespace kestrova
