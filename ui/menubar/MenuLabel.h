#pragma once

#include "platform/desktop/TrayShade.h"
#include "ui/menubar/MenuSection.h"

#include <QImage>
#include <QString>

#include <cstdint>

namespace kestrova {

// What the tray shows: the drive (or the filled triangle while space is
// low), an orange dot while an application slows the machine, the text of
// the chosen look and the spoken label. Linux trays show an icon alone, so
// the text and the spoken label go in its tooltip.
struct MenuLabel {
    QString symbol;
    bool dot = false;
    QString text;    // empty for "Icon only"
    QString spoken;  // the same in every look
    bool operator==(const MenuLabel&) const = default;

    // `away`: the home is away, and `available` its disk's last reading.
    static MenuLabel of(std::int64_t available, bool slow, std::int64_t freePercent, MenuLabelStyle style,
                        bool away = false);
    QString toolTip() const;
};

// The tray icon of `label`, `pixels` square, its symbol in `shade` on
// transparent.
QImage trayIcon(const MenuLabel& label, int pixels, TrayShade shade = TrayShade::light);

}  // namespace kestrova
