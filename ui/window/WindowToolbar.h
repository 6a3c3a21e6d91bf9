#pragma once

#include "core/Clock.h"

#include <QString>
#include <QWidget>

#include <optional>

namespace kestrova {

class AppModel;
class Anim;
class IconButton;
class Label;
class Monitor;
class SegmentedTabs;
class Spinner;
class TipHint;

// The 54-point strip at the top of the window: the title button with its
// status line, the tabs in the centre, then the activity pill, settings and
// rescan. Everything it shows follows the model and the monitor.
class WindowToolbar : public QWidget {
    Q_OBJECT
public:
    static constexpr int stripHeight = 54;

    WindowToolbar(AppModel& model, Monitor& monitor, const Clock& clock, QWidget* parent = nullptr);

    // The status line under the title.
    static QString subtitle(bool cleaning, bool scanning, std::optional<Date> lastScan, Date now);
    // The rescan button's hint.
    static QString rescanTip(bool cleaning, bool scanning, std::optional<int> lastScanSeconds);

    QString subtitleText() const;
    SegmentedTabs* tabs() const { return tabs_; }
    IconButton* rescanButton() const { return rescan_; }
    Spinner* rescanSpinner() const { return spinner_; }
    QString rescanHint() const;
    void refresh();

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    AppModel& model_;
    Monitor& monitor_;
    const Clock& clock_;
    Label* subtitle_;
    SegmentedTabs* tabs_;
    IconButton* rescan_;
    void showBusy();
    Spinner* spinner_;
    // 0: the arrow shows, 1: the spinner; both scale from 0.6 and fade.
    Anim* busy_;
    TipHint* rescanTip_;
};

}  // namespace kestrova
