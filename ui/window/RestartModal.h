#pragma once

#include "core/Clock.h"
#include "engine/monitor/Snapshot.h"
#include "ui/window/Modal.h"

#include <QString>
#include <QStringList>

namespace kestrova {

class AppModel;
class Label;
class Monitor;

// Asks before the desktop's own restart prompt: how long the machine has been
// on, the swap in use now and where it is, what was written to swap since the
// start, and that a restart empties swap so apps stop waiting on it.
class RestartModal : public ModalCard {
    Q_OBJECT
public:
    static constexpr double cardWidth = 460;

    RestartModal(AppModel& model, const Monitor& monitor, const Clock& clock, QWidget* parent = nullptr);

    // "On for 5 hours, since 9:14." under a day, "On since Mar 4, 12 days ago." after.
    static QString uptimeLine(Date boot, Date now);
    // "Swap on your disk now", "Swap in zram now"…: only partitions and files
    // are on the disk.
    static QString swapLabel(const SwapPlaces& places);
    // "Memory written to disk since Mar 4" when all swap is on the disk, else
    // "… to swap since …".
    static QString writtenLabel(const SwapPlaces& places, Date boot);
    // What the restart does, beside "After the restart swap starts empty".
    static constexpr const char* afterValue = "Apps stop waiting on it";

    // The buttons, for the keys and the tests.
    QWidget* cancelButton() const { return cancel_; }
    QWidget* remindButton() const { return remind_; }
    QWidget* restartButton() const { return restart_; }
    // The facts' texts as shown: uptime, swap, written's label, written,
    // after the restart, then swap's label and after's label.
    QStringList facts() const;
    // The note under the facts: what the desktop will do.
    QString note() const;

private:
    void sync();
    void showNote(const AppModel& model);

    const Monitor& monitor_;
    const Clock& clock_;
    Label* uptime_ = nullptr;
    Label* swapLabel_ = nullptr;
    Label* swap_ = nullptr;
    Label* writtenLabel_ = nullptr;
    Label* written_ = nullptr;
    Label* afterLabel_ = nullptr;
    Label* after_ = nullptr;
    Label* note_ = nullptr;
    QWidget* cancel_ = nullptr;
    QWidget* remind_ = nullptr;
    QWidget* restart_ = nullptr;
};

}  // namespace kestrova
