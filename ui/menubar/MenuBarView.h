#pragma once

#include "ui/menubar/MenuSection.h"

#include <QImage>
#include <QWidget>

#include <functional>
#include <map>
#include <vector>

namespace kestrova {

class AppModel;
class CheckButton;
class Clock;
class Label;
class LinkButton;
class Monitor;
class Prefs;
class SecondaryButton;

// The tray's panel: the sections switched on in the user's order (or a
// hint when none is), a hairline and the footer with "Open at login",
// "Customize…" and "Quit", 320 points wide on the panel colour. Coming on
// screen it asks for live sampling, re-reads the disk and rescans a stale
// scan; leaving it ends the live sampling. A preview (the settings sheet's)
// and a rendered picture do neither.
class MenuBarView : public QWidget {
    Q_OBJECT
public:
    static constexpr int panelWidth = 320;
    static constexpr int inset = 16;
    static constexpr int spacing = 11;
    static constexpr const char* liveName = "menu";
    static constexpr const char* hintText = "Every section is switched off. Customize brings them back.";

    // What showing and hiding do, and Quit; each defaults to the model's,
    // the monitor's and the application's own.
    struct Steps {
        std::function<void(bool)> live;
        std::function<void()> refreshDisk;
        std::function<void()> scanIfStale;
        std::function<void()> quit;
    };

    MenuBarView(AppModel& model, Monitor& monitor, Prefs& prefs, const Clock& clock, bool preview = false,
                QWidget* parent = nullptr);
    void setSteps(Steps steps) { steps_ = std::move(steps); }

    bool preview() const { return preview_; }
    // The sections shown now, top to bottom (leaving ones not counted).
    std::vector<MenuSection> shownSections() const;
    QWidget* sectionView(MenuSection s) const;
    bool hintShown() const;
    CheckButton* loginBox() const { return login_; }
    LinkButton* customizeButton() const { return customize_; }
    LinkButton* quitButton() const { return quit_; }
    int heightForWidth(int w) const override;
    bool hasHeightForWidth() const override { return true; }
    QSize sizeHint() const override;

    // The menu form: the panel centred in `heightPoints` on the window
    // colour, 320 points wide, at pixel ratio 2.
    static QImage picture(AppModel& model, Monitor& monitor, Prefs& prefs, const Clock& clock, int heightPoints);

protected:
    void paintEvent(QPaintEvent*) override;
    void showEvent(QShowEvent*) override;
    void hideEvent(QHideEvent*) override;

private:
    QWidget* makeSection(MenuSection s);
    void syncSections(bool animated);
    bool acts() const;

    AppModel& model_;
    Monitor& monitor_;
    Prefs& prefs_;
    const Clock& clock_;
    bool preview_;
    Steps steps_;
    std::vector<MenuSection> shown_;
    std::map<MenuSection, QWidget*> views_;
    Label* hint_;
    QWidget* hairline_;
    CheckButton* login_;
    LinkButton* customize_;
    LinkButton* quit_;
    bool live_ = false;
};

}  // namespace kestrova
