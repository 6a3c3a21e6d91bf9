#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QString>

#include <map>
#include <typeinfo>
#include <unordered_map>

namespace kestrova {

// A measuring aid for the idle-cost benchmark: when KESTROVA_PAINTLOG names
// a file, every paint event's area is added up, in all and per widget
// class, and the totals are written there (at most every 5 seconds, from a
// paint, so a quiet program stays quiet). Normal runs install nothing.
class PaintMeter final : public QObject {
public:
    static constexpr const char* variable = "KESTROVA_PAINTLOG";

    // Installs the meter on the application when the variable is set.
    static void ifAsked();

    explicit PaintMeter(QString path, QObject* parent = nullptr);

    struct Tally {
        long long events = 0;
        long long pixels = 0;  // logical pixels, every widget's own rectangles
    };
    const Tally& total() const { return total_; }
    // Window repaints (one paint pass and flush to the screen each).
    long long frames() const { return frames_; }
    std::map<QString, Tally> byClass() const;

    // Lines "paint <events> <pixels>", "frames <frames> 0", then
    // "<class> <events> <pixels>",
    // largest first.
    QString summary() const;
    void write() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QString path_;
    Tally total_;
    long long frames_ = 0;
    // By the widget's own C++ type: a helper class without a meta-object of
    // its own would otherwise count as QWidget.
    std::unordered_map<const std::type_info*, Tally> counted_;
    QElapsedTimer sinceWritten_;
};

}  // namespace kestrova
