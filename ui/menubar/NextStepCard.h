#pragma once

#include "app/ModelRecords.h"
#include "app/Rec.h"
#include "ui/design/Curve.h"
#include "ui/design/FailShake.h"
#include "ui/design/SpringBox.h"

#include <QColor>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace kestrova {

class AppModel;
class Anim;
class DrawnCheck;
class Eyebrow;
class Glyph;
class Label;
class Monitor;
class PrimaryButton;
class Spinner;

// What the best-next-step card shows, from the recommendations to act on
// now, the fixes' states and the armed key.
struct NextStepLook {
    bool calm = true;
    std::string id;  // the shown recommendation's; empty when calm
    QColor tint;     // the card's glow and border
    QString title;
    QString line;
    QColor lineColor;
    QString button;
    bool spinner = false;
    bool done = false;
    QString then;  // "Then: " and the next one's title, or empty
};

namespace NextStepRules {
NextStepLook look(const std::vector<Rec>& nowRecs, const std::map<std::string, RecState>& acting,
                  const std::optional<std::string>& armed);
// busy and done name the fix's state; otherwise (queued too) the armed key
// picks "Click again to …" over the action's own label.
QString buttonLabel(const Rec& rec, std::optional<RecState> state, const std::optional<std::string>& armed);
// Changes of the shown recommendation spring in.
Curve spring();
// The calm line's title and the line under it; a home folder the last scan
// could not read says so.
QString calmTitle(bool homeUnreadable);
QString calmLine(bool homeUnreadable);
}  // namespace NextStepRules

// The panel's best next step: the first recommendation to act on now with
// its own button and the one after it, or a calm all-clear line. Another
// recommendation (or the calm line) springs in: its colour, its whole
// content fading over the old and the card's height.
class NextStepCard final : public SpringBox {
    Q_OBJECT
public:
    // The monitor's samples change the list too; with one given the card
    // follows them.
    explicit NextStepCard(AppModel& model, Monitor* monitor = nullptr, QWidget* parent = nullptr);

    const NextStepLook& look() const { return look_; }
    bool calm() const { return look_.calm; }
    PrimaryButton* button() const { return button_; }
    Label* titleLabel() const { return title_; }
    Label* lineLabel() const { return line_; }
    Label* buttonLabel() const { return buttonText_; }
    Label* thenLabel() const { return then_; }
    bool showsSpinner() const;
    FailShake* shake() const { return shake_; }
    // The tint drawn now: springs from the last shown one to the new.
    QColor shownTint() const;
    // The content shown now (the recommendation's or the calm line).
    QWidget* content() const;
    void sync();

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void setIcon(const Rec* rec, bool done);
    AppModel& model_;
    NextStepLook look_;
    std::optional<Rec> shown_;
    QColor fromTint_;
    Anim* change_;
    QWidget* ready_;
    QWidget* calm_;
    QWidget* calmCheck_;
    QWidget* calmLock_;
    Label* calmTitle_;
    Label* calmLine_;
    QWidget* iconHolder_;
    QPointer<QWidget> icon_;
    std::string iconKey_;
    Label* title_;
    Label* line_;
    PrimaryButton* button_;
    Spinner* spinner_;
    Glyph* check_;
    Label* buttonText_;
    Label* then_;
    QPointer<FailShake> shake_;
};

}  // namespace kestrova
