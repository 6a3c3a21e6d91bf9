#pragma once

#include <QFont>
#include <QString>

class QPaintDevice;

namespace kestrova {

enum class Weight { regular = 400, medium = 500, semibold = 600, bold = 700, heavy = 800 };
enum class Design { sans, mono };

namespace Fonts {
// Loads Inter and JetBrains Mono from the system's font packages as
// application fonts (once); false when one of them is missing, in which
// case DejaVu stands in.
bool load();
QString sansFamily();
QString monoFamily();
// A font `size` points tall as the views give it (one point per logical
// pixel), fractional sizes kept, for drawing on the given device.
QFont font(double size, Weight weight = Weight::regular, Design design = Design::sans,
           const QPaintDevice* device = nullptr);
// The logical dpi a device resolves point sizes with (96 with no device).
double dpi(const QPaintDevice* device);
}  // namespace Fonts

}  // namespace kestrova
