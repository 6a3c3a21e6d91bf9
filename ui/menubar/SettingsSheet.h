#pragma once

#include "ui/design/Shadow.h"
#include "ui/menubar/MenuSection.h"
#include "ui/window/Modal.h"

#include <QAbstractButton>
#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <map>
#include <vector>

class QLayout;
class QPainter;
class QScrollArea;

namespace kestrova {

class Anim;
class AppModel;
class CheckButton;
class Clock;
class LinkButton;
class MenuBarView;
class Monitor;
class Prefs;
class PrimaryButton;

// One look of the tray label as a card to pick: a sample of the item and
// the look's name. The sample of "Space and memory" always says 33 %.
class LabelStyleCard : public QAbstractButton {
    Q_OBJECT
public:
    LabelStyleCard(MenuLabelStyle style, const QString& sample, QWidget* parent = nullptr);
    MenuLabelStyle style() const { return style_; }
    QString sample() const { return sample_; }
    void setSample(const QString& sample);
    void setSelected(bool on, bool animated);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void nextCheckState() override;

private:
    void paintCard(QPainter& p, double t, bool on);
    MenuLabelStyle style_;
    QString sample_;
    Anim* selected_;
    bool chosen_ = false;  // as the preferences last said
};

// A small on/off switch in the accent colour, without a visible label.
class SmallSwitch : public QAbstractButton {
    Q_OBJECT
public:
    explicit SmallSwitch(QWidget* parent = nullptr);
    QSize sizeHint() const override { return {30, 17}; }
    // Its row's fade.
    void setOpacity(double opacity);
    double opacity() const { return opacity_; }

protected:
    void paintEvent(QPaintEvent*) override;
    void checkStateSet() override;
    void nextCheckState() override;

private:
    void paintSwitch(QPainter& p, double t);
    Anim* knob_;
    double opacity_ = 1;
};

// One section in the settings list: handle, tile, name and detail, switch.
// Drawn at 70 % with a half-strength border while the section is off.
class SectionRow : public QWidget {
    Q_OBJECT
public:
    static constexpr int rowHeight = 40;
    SectionRow(MenuSection section, bool on, QWidget* parent = nullptr);
    MenuSection section() const { return section_; }
    bool on() const { return on_; }
    void setOn(bool on, bool animated);
    bool hovered() const { return hover_; }
    void setHovered(bool on);
    SmallSwitch* toggle() const { return switch_; }
    // Where the row sits in the list now, animated to a new place.
    Anim* top() const { return top_; }
    // 70 % while off, whole while on.
    double opacity() const;
    // Picked up by a drag: raised over the others on a shadow, a little
    // larger (not larger under reduced motion), until it is let go.
    void setLifted(bool on);
    bool lifted() const { return lifted_; }
    // How far it is raised now, 0 to 1.
    double lift() const;
    static ShadowStyle liftShadow(double amount);
    static constexpr double liftScale = 1.02;

signals:
    void switched(bool on);

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;

private:
    void paintRow(QPainter& p, double hover, double on, double right);
    void applyOpacity();
    void applyLift();
    MenuSection section_;
    bool on_;
    bool hover_ = false;
    bool lifted_ = false;
    Anim* hoverAnim_;
    Anim* onAnim_;
    Anim* top_;
    Anim* liftAnim_;
    SmallSwitch* switch_;
};

// The sections in the stored order, hidden ones included, 44 points a row.
// A row dragged by its body and dropped elsewhere moves in the order.
class SectionList : public QWidget {
    Q_OBJECT
public:
    static constexpr int pitch = 44;
    static constexpr int inset = 2;
    explicit SectionList(Prefs& prefs, QWidget* parent = nullptr);

    SectionRow* row(MenuSection s) const;
    // Rows top to bottom as the order stands.
    std::vector<SectionRow*> rows() const;
    // The list's drop rule: a row taken from `from` and let go over slot
    // `over` moves to the index the list's move takes, counted before the
    // move (past the end of those before it when it goes down).
    static int destination(int from, int over) { return over > from ? over + 1 : over; }
    // The slot under a dragged row whose top edge stands at `y`.
    static int slotAt(double y, int count);
    bool dragging() const { return drag_ >= 0 && moved_; }
    QSize sizeHint() const override;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent*) override;

private:
    void place(bool animated);
    void syncOn();
    Prefs& prefs_;
    std::map<MenuSection, SectionRow*> rows_;
    int drag_ = -1;  // the index taken, or none
    bool moved_ = false;
    QPointF pressAt_;
    int over_ = -1;
};

// The settings screen in the window's modal layer: the label's look, the
// panel's sections (on, off, order) with a live preview of the panel,
// "Open at login", "Reset to default" and "Done". Every change goes
// straight to the preferences or the model; there is nothing to cancel.
class SettingsSheet : public ModalCard {
    Q_OBJECT
public:
    static constexpr double cardWidth = 780;
    static constexpr int previewWidth = 320;
    static constexpr int previewHeight = 470;
    static constexpr double previewScale = 0.92;
    static constexpr std::int64_t samplePercent = 33;

    SettingsSheet(AppModel& model, Monitor& monitor, Prefs& prefs, const Clock& clock, QWidget* parent = nullptr);

    // The label text of a look for the cards (33 % memory) and for the
    // preview's strip (the monitor's reading).
    static QString sampleText(MenuLabelStyle style, std::int64_t available, std::int64_t freePercent);

    LabelStyleCard* card(MenuLabelStyle style) const;
    SectionList* sectionList() const { return list_; }
    MenuBarView* previewPanel() const { return panel_; }
    QScrollArea* previewScroll() const { return scroll_; }
    QString stripText() const;
    CheckButton* loginBox() const { return login_; }
    LinkButton* resetButton() const { return reset_; }
    PrimaryButton* doneButton() const { return done_; }

private:
    QWidget* header();
    QWidget* labelPicker();
    QWidget* sections();
    QWidget* preview();
    QLayout* footer();
    void syncReset();

    AppModel& model_;
    Monitor& monitor_;
    Prefs& prefs_;
    const Clock& clock_;
    std::map<MenuLabelStyle, LabelStyleCard*> cards_;
    SectionList* list_ = nullptr;
    QWidget* box_ = nullptr;
    MenuBarView* panel_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    CheckButton* login_ = nullptr;
    LinkButton* reset_ = nullptr;
    PrimaryButton* done_ = nullptr;
};

}  // namespace kestrova
