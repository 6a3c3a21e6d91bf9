#pragma once

#include "ui/design/Fonts.h"

#include <QColor>
#include <QIcon>
#include <QPointer>
#include <QWidget>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace kestrova {

class DesktopEntries;

// A glyph by name in a square of `size`.
class Glyph : public QWidget {
    Q_OBJECT
public:
    Glyph(const QString& name, double size = 16, QColor color = QColor(0xEE, 0xEF, 0xF2),
          Weight weight = Weight::medium, QWidget* parent = nullptr);
    void setName(const QString& name);
    void setColor(const QColor& color);
    QString name() const { return name_; }
    double glyphSize() const { return size_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString name_;
    double size_;
    QColor color_;
    Weight weight_;
};

// A glyph on a softly tinted rounded square.
class IconTile : public QWidget {
    Q_OBJECT
public:
    IconTile(const QString& symbol, QColor tint, double size = 32, std::optional<double> glyph = {},
             std::optional<double> radius = {}, QWidget* parent = nullptr);
    double glyphSize() const;  // 0.53 × size unless given
    double radius() const;     // 0.28 × size unless given
    QSize sizeHint() const override;
    static void paint(QPainter& p, const QRectF& rect, const QString& symbol, const QColor& tint,
                      std::optional<double> glyph = {}, std::optional<double> radius = {});

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString symbol_;
    QColor tint_;
    double size_;
    std::optional<double> glyph_, radius_;
};

// Application icons, asked of the system once per path and kept for the
// process. A bundle's own picture (Contents/Resources), a desktop entry's
// Icon= (a theme name or a path; for a program or folder, that of the entry
// `entry`, the desktop id of the entry naming the application, when the
// caller knows it), the icon theme under the
// application's own name, then the icon of its kind of file by its name
// (never read for it); when none gives a picture, a
// drawn generic application icon. Every picture is found and read on a
// thread of its own, and only a small regular file is read: the interface
// thread never opens one. Until it lands the generic icon stands in, and
// the windows repaint once it has. A paint that asks for pictures not seen
// before waits once for all of them, a tenth of a second at most.
namespace AppIcons {
QIcon icon(const QString& path, const QString& entry = {});
// Starts looking for the application's picture, unless it is known, without
// waiting: lists ask when their rows are set, so the pictures are read side
// by side before the rows' first paint.
void request(const QString& path, const QString& entry = {});
// Whether no application's picture is still being looked for.
bool settled();
// Waits up to `bound` for the pictures still being looked for; whether none is left.
bool settle(std::chrono::milliseconds bound);

// For tests: `search` finds the pictures in place of the real search (none:
// the real one again); a paint waits up to `bound` for them (gives the bound
// before); how many times a paint has waited for pictures being looked for.
void searchWith(std::function<QImage(const QString& path)> search);
// For tests: the desktop entries applications are looked up in (none: the
// session's catalogue).
void lookUpAppsIn(std::shared_ptr<const DesktopEntries> catalogue);
std::chrono::milliseconds setPaintWait(std::chrono::milliseconds bound);
int paintWaits();
}

// An application's own icon when its bundle exists, the icon tile otherwise.
// The existence test runs on every paint, so a deleted app falls back at once.
class ItemIcon : public QWidget {
    Q_OBJECT
public:
    ItemIcon(const QString& symbol, QColor tint, std::optional<QString> appPath = {}, double size = 32,
             QWidget* parent = nullptr);
    ~ItemIcon() override;
    // Shows another item in place: a list whose rows change order keeps its
    // widgets (and their accessible objects) instead of making new ones.
    void set(const QString& symbol, QColor tint, std::optional<QString> appPath);
    bool showsAppIcon() const;
    QSize sizeHint() const override;

    // The application's picture, drawn past this widget's own edge.
    QWidget* overhang() const { return overhang_; }

protected:
    void paintEvent(QPaintEvent*) override;
    bool event(QEvent*) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void placeOverhang();
    QString symbol_;
    QColor tint_;
    std::optional<QString> appPath_;
    double size_;
    QPointer<QWidget> overhang_;
};

// The logo mark: four coloured arcs on a dark tile.
class AppMark : public QWidget {
    Q_OBJECT
public:
    explicit AppMark(double size = 26, QWidget* parent = nullptr);
    QSize sizeHint() const override;
    static void paint(QPainter& p, const QRectF& rect);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    double size_;
};

}  // namespace kestrova
