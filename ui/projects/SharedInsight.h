#pragma once

#include "engine/cleanup/ProjectNaming.h"
#include "ui/design/SpringBox.h"
#include "ui/design/Typeset.h"
#include "ui/projects/ProjectsText.h"

#include <QPainterPath>
#include <QPointer>
#include <QWidget>

#include <vector>

namespace kestrova {

class AppModel;
class SecondaryButton;

// The pointy-top hexagon, stretched to its rectangle.
namespace Hexagon {
QPainterPath path(const QRectF& rect);
}

// Five small hexagons joined by an arrow to one large one; still, no data.
class HexGraphic : public QWidget {
    Q_OBJECT
public:
    explicit HexGraphic(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent*) override;
};

// A paragraph of runs in two styles, wrapped at blanks as one text.
class RunsText : public QWidget {
    Q_OBJECT
public:
    RunsText(std::vector<ProjectsText::Run> runs, const TextStyle& plain, const TextStyle& mono,
             QWidget* parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    struct Piece {
        QString text;
        bool mono = false;
        double x = 0;
        int line = 0;
    };
    // The pieces placed within `width`, and the number of lines.
    std::vector<Piece> place(double width, int* lines) const;
    double lineHeight() const;

    std::vector<ProjectsText::Run> runs_;
    TextStyle plain_, mono_;
};

// The card above the projects when applications of one project each carry
// their own copy of the same packages: how many, two bars of bytes, and on
// request how to share one copy. Opening and closing the explanation fades
// it and springs the card's height together.
class SharedInsight : public SpringBox {
    Q_OBJECT
public:
    SharedInsight(AppModel& model, const SharedPackages& shared, QWidget* parent = nullptr);
    SecondaryButton* howButton() const { return how_; }
    QWidget* explanation() const { return explanation_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void sync(bool animated);

    AppModel& model_;
    SharedPackages shared_;
    SecondaryButton* how_;
    QWidget* secondLine_;
    QPointer<QWidget> explanation_;
};

}  // namespace kestrova
