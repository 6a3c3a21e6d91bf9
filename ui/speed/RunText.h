#pragma once

#include "ui/design/Typeset.h"

#include <QPointF>
#include <QString>
#include <QWidget>

#include <optional>
#include <utility>
#include <vector>

namespace kestrova {

// A paragraph of runs in their own styles, wrapped at blanks across runs,
// with extra points between lines. It always takes the height its lines
// need, so nothing is ever cut.
class RunText : public QWidget {
    Q_OBJECT
public:
    struct Run {
        QString text;
        TextStyle style;
    };
    struct Word {
        QString text;
        int run = 0;
        QPointF at;  // top-left
    };
    struct Placed {
        std::vector<Word> words;
        int lines = 0;
        double height = 0;
    };
    // Words wrapped into `width`; a word wider than the width gets a line of its own.
    static Placed place(const std::vector<Run>& runs, double width, double lineSpacing);

    RunText(std::vector<Run> runs, double lineSpacing, QWidget* parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    const Placed& placedAt(double width) const;
    std::vector<Run> runs_;
    double lineSpacing_;
    // The words laid out for the last width asked, as paints repeat it.
    mutable std::optional<std::pair<double, Placed>> placed_;
};

}  // namespace kestrova
