#pragma once

#include "ui/design/Indicators.h"
#include "ui/design/SparkleBurst.h"
#include "app/ModelRecords.h"
#include "app/Rec.h"
#include "core/Clock.h"
#include "ui/design/Shadow.h"
#include "ui/window/GlowCard.h"

#include <QColor>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

namespace kestrova {

class AppModel;
class Anim;
class DrawnCheck;
class FailShake;
class Glyph;
class Spinner;
class TipHint;
class ImpactRow;
class Label;
class Monitor;
class PrimaryButton;
class SecondaryButton;
class SparkleBurst;

// The square at the hero's leading edge: the application's icon, the
// recommendation's glyph, or a drawn check once the fix is done. Turning
// done and back springs on its own curve: the tile's colour, the old content
// fading out and the new in.
class HeroIcon : public QWidget {
    Q_OBJECT
public:
    explicit HeroIcon(QWidget* parent = nullptr);
    enum class Shows { glyph, appIcon, done };
    // Asks whether the application is still there: call when the model
    // changes, never while painting.
    void set(const Rec& rec, bool done);
    Shows shows() const { return shows_; }
    // How far the last change of done has come (0 to 1, past 1 as it springs).
    double progress() const;
    // The tile's colour now.
    QColor fill() const;
    QSize sizeHint() const override { return {58, 58}; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void paintContent(QPainter& p, Shows shows, double opacity);
    Rec rec_;
    Shows shows_ = Shows::glyph;
    Shows before_ = Shows::glyph;
    bool done_ = false;
    bool set_ = false;
    Anim* change_;
    QPointer<DrawnCheck> check_;
};

// The best next step: why it matters now, what it gives back, the main
// action and "Not now", following the fix live (waiting, running, done with
// a burst and a check, a shake when it fails).
class HeroCard : public GlowCard {
    Q_OBJECT
public:
    HeroCard(const Rec& rec, AppModel& model, Monitor& monitor, const Clock& clock, QWidget* parent = nullptr);

    // Cast under the card by whoever holds it, so the card paints directly
    // instead of through an offscreen copy on every frame.
    static ShadowStyle shadow();
    static QString label(const Rec& rec, std::optional<RecState> state, const std::optional<std::string>& armed);

    const Rec& rec() const { return rec_; }
    // The same recommendation with fresh figures.
    void setRec(const Rec& rec);
    void sync();

    PrimaryButton* mainButton() const { return main_; }
    SecondaryButton* notNowButton() const { return notNow_; }
    HeroIcon* icon() const { return icon_; }
    Label* title() const { return title_; }
    Label* line() const { return line_; }
    Label* mainLabel() const { return mainLabel_; }
    bool showsSpinner() const;
    ImpactRow* impact() const { return impact_; }
    QWidget* tags() const { return tags_; }
    FailShake* shake() const { return shake_; }
    SparkleBurst* burst() const { return burst_; }
    TipHint* whyTip() const { return whyTip_; }
    // The recommendation's colour, turning green as the fix is done.
    QColor doneTint() const;

private:
    void buildTags();
    void syncLabelColour();
    Rec rec_;
    AppModel& model_;
    std::optional<RecState> state_;
    bool done_ = false;
    TipHint* whyTip_ = nullptr;
    Anim* doneAnim_;
    HeroIcon* icon_;
    QWidget* tags_;
    Label* title_;
    Label* line_;
    ImpactRow* impact_;
    PrimaryButton* main_;
    Spinner* spinner_;
    Glyph* check_;
    Label* mainLabel_;
    SecondaryButton* notNow_;
    FailShake* shake_;
    QPointer<SparkleBurst> burst_;
};

}  // namespace kestrova
