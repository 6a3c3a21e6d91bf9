#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

#include <optional>

namespace kestrova {

class Label;

// A legend row: a 9-point swatch, a label and a value. The Clean header and
// the growth chart use it.
class Legend : public QWidget {
    Q_OBJECT
public:
    Legend(QColor color, std::optional<QColor> stroke, const QString& label, const QString& value,
           QWidget* parent = nullptr);
    void setValue(const QString& value);
    QString value() const;

protected:
    Legend(bool striped, QColor color, std::optional<QColor> stroke, const QString& label, const QString& value,
           QWidget* parent);

private:
    Label* value_;
};

// The same row with an orange hatched swatch (swap).
class LegendStripes : public Legend {
    Q_OBJECT
public:
    LegendStripes(const QString& label, const QString& value, QWidget* parent = nullptr);
};

}  // namespace kestrova
