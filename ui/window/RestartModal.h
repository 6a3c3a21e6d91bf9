#pragma once

#include "core/Clock.h"
#include "ui/window/Modal.h"

#include <QString>
#include <QStringList>

namespace kestrova {

class AppModel;
class Label;
class Monitor;

// Asks before the desktop's own restart prompt: how long the machine has been
// on, the swap on the disk now, what was written to disk since the start.
class RestartModal : public ModalCard {
    Q_OBJECT
public:
    static constexpr double cardWidth = 460;

    RestartModal(AppModel& model, const Monitor& monitor, const Clock& clock, QWidget* parent = nullptr);

    // "On for 5 hours, since 9:14." under a day, "On since Mar 4, 12 days ago." after.
    static QString uptimeLine(Date boot, Date now);

    // The buttons, for the keys and the tests.
    QWidget* cancelButton() const { return cancel_; }
    QWidget* remindButton() const { return remind_; }
    QWidget* restartButton() const { return restart_; }
    // The facts' texts as shown: uptime, swap, written, after the restart.
    QStringList facts() const;
    // The note under the facts: what the desktop will do.
    QString note() const;

private:
    void sync();

    const Monitor& monitor_;
    const Clock& clock_;
    Label* uptime_ = nullptr;
    Label* swap_ = nullptr;
    Label* writtenLabel_ = nullptr;
    Label* written_ = nullptr;
    Label* after_ = nullptr;
    Label* note_ = nullptr;
    QWidget* cancel_ = nullptr;
    QWidget* remind_ = nullptr;
    QWidget* restart_ = nullptr;
};

}  // namespace kestrova
