#pragma once

#include <QColor>
#include <QObject>
#include <QRect>
#include <QRectF>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ui/storage/Painted.h"

class QPainter;

namespace kestrova {

class AppModel;
class Anim;

// What the Storage tab asks of the desktop; tests replace them.
namespace StorageActions {
// Selects the paths in the file manager (never opens them).
std::function<void(const std::vector<std::string>&)>& revealer();
// Opens a folder, or the nearest existing one above it.
std::function<void(const std::string&)>& folderOpener();
// Whether a folder is there to open (a link to one counts).
std::function<bool(const std::string&)>& folderExists();
}  // namespace StorageActions

// One folder or file of the Storage tab, drawn by the list that holds it: a
// symbol, the name over its detail, the buttons the pointer reveals, an
// optional bar and the size. The move to the Trash is the model's.
struct StorageItemRow {
    std::string name;
    std::optional<std::string> detail;
    std::string path;
    std::optional<std::string> reveal;
    std::int64_t bytes = 0;
    std::int64_t largest = 1;
    QColor color;
    bool canTrash = false;
    QString symbol;
    std::optional<std::string> date;
    bool showsBar = true;
    double leading = 58;  // the big-files panel starts its rows at 16

    static constexpr double height = 40;

    std::string key() const { return "trash:" + path; }
    QString hoverKey() const { return "item:" + QString::fromStdString(path); }
    bool busy(const AppModel& model) const;
    bool armed(const AppModel& model) const;

    struct Buttons {
        std::optional<QRectF> reveal;
        std::optional<QRectF> trash;
    };
    // `armed`: how far the armed look is shown, 0..1; the trash button
    // widens to its question along with it.
    Buttons buttons(const QRectF& rect, double armed) const;
    static QString trashTip(bool armed);
    // What the trash button shows: a running move outranks the question.
    enum class TrashLabel { spinner, ask, symbol };
    static TrashLabel trashLabel(bool busy, bool armed);

    // `hover` and `armed`: how far the row's hover and armed looks are shown, 0..1.
    void paint(QPainter& p, const QRectF& rect, const AppModel& model, double hover, double armed) const;
    void addHits(std::vector<Painted::Hit>& hits, const QRectF& rect, AppModel& model, double armed) const;
    // The row for a screen reader: name, detail and size, with the buttons'
    // labels as its actions.
    void speak(const Painted& to, const QRectF& rect, AppModel& model) const;
    static QString trashLabel(const QString& name, bool armed);
    // The first click arms, a second within the model's 4 s moves it.
    void trash(AppModel& model) const;
};

// The armed look of the one trash button the model holds armed, coming and
// going on Motion snappy in the panel that draws the rows, which repaints
// only the rows it concerns.
class ArmedLook : public QObject {
public:
    ArmedLook(AppModel& model, Painted* owner);
    // How far the row of `key` shows armed now, 0..1.
    double amount(const std::string& key) const;
    bool running() const;

private:
    void follow();
    QRectF rowArea(const std::optional<std::string>& key) const;
    AppModel& model_;
    Painted* owner_;
    std::optional<std::string> on_, off_;  // arming, and letting go
    Anim* in_;
    Anim* out_;
    QRect dirty_;
};

// The 110 × 5 point bar of the category list (the item rows use 70 × 4).
namespace SizeBar {
void paint(QPainter& p, const QRectF& track, double bytes, double largest, const QColor& color, double minimum);
}

}  // namespace kestrova
