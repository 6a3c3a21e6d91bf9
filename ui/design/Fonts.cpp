/*
 * Picks the two font families once and builds fonts from them. The first call to load(),
 * sansFamily(), monoFamily() or font() registers the font files through families(), and later
 * calls read the kept result. That first call needs a QGuiApplication, because QFontDatabase does.
 * Sizes are given in logical pixels and converted with the device's dpi.
 */
#include "ui/design/Fonts.h"

#include <QFile>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QPaintDevice>
#include <QScreen>

namespace kestrova::Fonts {

namespace {

struct Families {
    QString sans = QStringLiteral("DejaVu Sans");
    QString mono = QStringLiteral("DejaVu Sans Mono");
    bool ok = false;
};

// Tries the paths in order and returns the family of the first file that registers; files that are
// absent or fail to load are passed over, and an empty string means none worked.
QString addFirst(const QStringList& paths) {
    for (const auto& path : paths) {
        if (!QFile::exists(path)) continue;
        int id = QFontDatabase::addApplicationFont(path);
        if (id < 0) continue;
        auto fams = QFontDatabase::applicationFontFamilies(id);
        if (!fams.isEmpty()) return fams.first();
    }
    return {};
}

Families& families() {
    static Families f = [] {
        Families out;
        const QStringList interDirs{QStringLiteral("/usr/share/fonts/opentype/inter/"),
                                    QStringLiteral("/usr/share/fonts/truetype/inter/")};
        const QStringList monoDirs{QStringLiteral("/usr/share/fonts/truetype/jetbrains-mono/"),
                                   QStringLiteral("/usr/share/fonts/opentype/jetbrains-mono/")};
        QString sans, mono;
        for (const char* cut : {"Regular", "Medium", "SemiBold", "Bold", "ExtraBold"}) {
            QStringList a, b;
            for (const auto& d : interDirs) a << d + "Inter-" + cut + ".otf" << d + "Inter-" + cut + ".ttf";
            for (const auto& d : monoDirs)
                b << d + "JetBrainsMono-" + cut + ".ttf" << d + "JetBrainsMono-" + cut + ".otf";
            QString s = addFirst(a), m = addFirst(b);
            // Later cuts are still registered for their weights, but the first one that loads,
            // starting with Regular, names the family.
            if (sans.isEmpty()) sans = s;
            if (mono.isEmpty()) mono = m;
        }
        if (!sans.isEmpty()) out.sans = sans;
        if (!mono.isEmpty()) out.mono = mono;
        out.ok = !sans.isEmpty() && !mono.isEmpty();
        return out;
    }();
    return f;
}

}  // namespace

bool load() { return families().ok; }
QString sansFamily() { return families().sans; }
QString monoFamily() { return families().mono; }

double dpi(const QPaintDevice* device) {
    if (device) return device->logicalDpiY();
    return 96;
}

QFont font(double size, Weight weight, Design design, const QPaintDevice* device) {
    QFont f(design == Design::mono ? monoFamily() : sansFamily());
    // Qt multiplies points by dpi / 72 to get pixels, so this cancels it: 13 at 96 dpi becomes
    // 9.75 points, drawn 13 pixels tall.
    f.setPointSizeF(size * 72.0 / dpi(device));
    f.setWeight(QFont::Weight(int(weight)));
    f.setHintingPreference(QFont::PreferNoHinting);
    f.setStyleStrategy(QFont::PreferAntialias);
    return f;
}

}  // namespace kestrova::Fonts
