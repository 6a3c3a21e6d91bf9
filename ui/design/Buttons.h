#pragma once

#include "ui/design/Fonts.h"
#include "ui/design/Typeset.h"

#include <QAbstractButton>
#include <QPointer>

#include <optional>

namespace kestrova {

class Anim;
class Shine;

// What every button style shares: hover tracking, the pressed flag as an
// animated value, and a label of text with an optional leading symbol (or a
// caller's own content widget, laid out inside the padding).
class StyledButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit StyledButton(const QString& text, QWidget* parent = nullptr);

    // A symbol before the text, `points` as a symbol font size.
    void setSymbol(const QString& name, double points, Weight weight = Weight::semibold);
    // A turning spinner `size` across before the text instead of a symbol;
    // 0 takes it away.
    void setSpinner(double size);
    double spinnerSize() const { return spinner_; }
    void setContent(QWidget* content);
    QWidget* content() const { return content_; }
    // A new text cross-fades from the old over `curve`, repainting only the
    // button; it lands at once without a curve, while rendering or with the
    // window hidden, and the same text starts nothing. The width the button
    // asks for moves from the old text's to the new one's on the same curve.
    void changeText(const QString& text, std::optional<Curve> curve);
    // How far the last text change has come (0..1); 1 when none runs.
    double textProgress() const;

    bool hovered() const { return hover_; }
    // Pointer entry and exit call this; tests and galleries may too.
    virtual void setHovered(bool on);
    // Picks up a change of isDown() made without a mouse (setDown).
    void syncPressed();

protected:
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;
    bool event(QEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void resizeEvent(QResizeEvent*) override;
    virtual void hoverChanged() {}
    virtual void pressChanged() {}
    virtual double padding() const = 0;

    QSizeF labelSize(const TextStyle& style) const;
    void paintLabel(QPainter& p, const QRectF& area, const TextStyle& style) const;
    void placeContent();
    QSize contentHint(const TextStyle& style, double height) const;

    bool hover_ = false;
    bool down_ = false;
    QString symbol_;
    double symbolPoints_ = 0;
    double spinner_ = 0;
    Weight symbolWeight_ = Weight::semibold;
    QPointer<QWidget> content_;
    QString oldText_;
    double fromWidth_ = 0;
    Anim* textChange_ = nullptr;
};

// The one main action of a card or dialog: bold dark text on an amber
// gradient that turns green once done, with a coloured shadow and a shine on
// hover.
class PrimaryButton : public StyledButton {
    Q_OBJECT
public:
    explicit PrimaryButton(const QString& text, QWidget* parent = nullptr);
    void setFullWidth(bool on);
    bool fullWidth() const { return fullWidth_; }
    void setFixedButtonHeight(double h);
    void setDone(bool done);
    bool done() const { return done_; }
    Shine* shine() const { return shine_; }
    QSize sizeHint() const override;
    TextStyle labelStyle() const;

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void hoverChanged() override;
    void pressChanged() override;
    double padding() const override { return 16; }

private:
    void applyEffect();
    bool fullWidth_ = false;
    double height_ = 36;
    bool done_ = false;
    Anim* press_;
    Anim* hoverAnim_;
    Anim* doneAnim_;
    Shine* shine_;
};

enum class SecondaryTone { plain, warn };

class ArmCountdown;

// Every other action: a quiet dark (or amber-tinted) rounded button that can
// show the armed state of the two-click confirmation.
class SecondaryButton : public StyledButton {
    Q_OBJECT
public:
    explicit SecondaryButton(const QString& text, QWidget* parent = nullptr);
    void setFullWidth(bool on);
    void setFixedButtonHeight(double h);
    void setTone(SecondaryTone tone);
    void setFontSize(double size);
    void setArmed(bool armed);
    bool armed() const { return armed_; }
    SecondaryTone tone() const { return tone_; }
    ArmCountdown* countdown() const { return countdown_; }
    void setHovered(bool on) override;
    QSize sizeHint() const override;
    TextStyle labelStyle() const;
    // The fill drawn now (hover mixed in) and the opacity of the whole button.
    QColor currentFill() const;
    double opacity() const;

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void changeEvent(QEvent*) override;
    void hoverChanged() override;
    void pressChanged() override;
    double padding() const override { return 12; }

private:
    void applyEffect();
    void placeCountdown();
    bool fullWidth_ = false;
    double height_ = 30;
    SecondaryTone tone_ = SecondaryTone::plain;
    double fontSize_ = 12;
    bool armed_ = false;
    Anim* press_;
    Anim* hoverAnim_;
    QPointer<ArmCountdown> countdown_;
};

// The bar under an armed button: empties towards the left in exactly 4 s,
// whatever the slow-motion factor, starting full each time it is inserted.
class ArmCountdown : public QWidget {
    Q_OBJECT
public:
    explicit ArmCountdown(QWidget* parent = nullptr);
    double left() const;     // fraction of the bar still shown
    double opacity() const;  // fades in and out with Motion quick
    // Fades out, then deletes itself.
    void dismiss();
    bool dismissed() const { return dismissed_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    Anim* left_;
    Anim* fade_;
    bool dismissed_ = false;
};

// Text-only links.
class LinkButton : public StyledButton {
    Q_OBJECT
public:
    explicit LinkButton(const QString& text, QColor color = {}, double size = 12,
                        Weight weight = Weight::semibold, QWidget* parent = nullptr);
    QSize sizeHint() const override;
    TextStyle labelStyle() const;

protected:
    void paintEvent(QPaintEvent*) override;
    void hoverChanged() override { update(); }
    void pressChanged() override { update(); }
    double padding() const override { return 0; }

private:
    QColor color_;
    double size_;
    Weight weight_;
};

// Small square icon buttons: a plate appears behind the symbol on hover
// (fixed 0.18 s), the symbol brightens; no pressed look.
class IconButton : public StyledButton {
    Q_OBJECT
public:
    explicit IconButton(const QString& symbol, double points = 13, Weight weight = Weight::semibold,
                        double size = 28, QWidget* parent = nullptr);
    QSize sizeHint() const override;
    double hoverAmount() const;
    // The symbol's own look (the plate stays): opacity, and a scale about
    // the button's centre, for a symbol that enters or leaves.
    void setLabelLook(double opacity, double scale);
    double labelOpacity() const { return labelOpacity_; }
    double labelScale() const { return labelScale_; }

protected:
    void paintEvent(QPaintEvent*) override;
    void hoverChanged() override;
    double padding() const override { return 0; }

private:
    double size_;
    Anim* hoverAnim_;
    double labelOpacity_ = 1;
    double labelScale_ = 1;
};

}  // namespace kestrova
