#pragma once

#include <QObject>
#include <QString>

#include <optional>

class QWidget;

namespace kestrova {

class Anim;

// Shakes a control sideways when the model reports that the fix of its
// recommendation failed: 5 points each way, twice, over a fixed 0.45 s.
// Only a change of the observed value to this id shakes; the first value
// seen is the initial one and never shakes.
class FailShake : public QObject {
    Q_OBJECT
public:
    FailShake(QWidget* target, QString id, std::optional<QString> initial = {});

    int shakes() const { return shakes_; }
    double offset() const;  // sideways offset drawn now
    // The horizontal offset of a shake effect at an animated value.
    static double offsetAt(double value, double amount = 5);

public slots:
    void failedRecChanged(const std::optional<QString>& failedRec);

private:
    void apply();
    QWidget* target_;
    QString id_;
    std::optional<QString> last_;
    int shakes_ = 0;
    Anim* anim_;
};

FailShake* failShake(QWidget* w, const QString& id, std::optional<QString> initial = {});

}  // namespace kestrova
