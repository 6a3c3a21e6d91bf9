#pragma once

#include "ui/design/Curve.h"

#include <QMargins>
#include <QWidget>

namespace kestrova {

class Anim;

// A box whose height follows what its views need on a curve instead of
// jumping: each view keeps its own natural height (at the box's full width,
// on its top edge or centred) while the box grows or shrinks around them and
// cuts off what stands out meanwhile. A new width or the first layout takes
// the new height at once.
class SpringBox : public QWidget {
    Q_OBJECT
public:
    // What a change inside a view does on its own; refit() is the owner's
    // way to spring on a change it names.
    enum class Follow { spring, jump };
    explicit SpringBox(const Curve& curve, Qt::Alignment align = Qt::AlignTop, Follow follow = Follow::spring,
                       QWidget* parent = nullptr);

    void setMargins(const QMargins& margins);
    // A view drawn over the box's views in a place of its own (a picture's
    // overhang): the box neither places nor measures it.
    static void leaveOut(QWidget* w);
    // What the views ask for now, margins included; views leaving don't count.
    int naturalHeight() const;
    double shownHeight() const;
    bool springing() const;
    // Brings the height in line with the views, springing when asked, the
    // height changed and the box is on screen.
    void refit(bool animated);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    // A view took a new place.
    void placed();

protected:
    bool event(QEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    int natural(QWidget* view) const;
    void place();
    Curve curve_;
    Qt::Alignment align_;
    Follow follow_;
    QMargins margins_;
    Anim* height_;
    int target_ = -1;
    int placedWidth_ = -1;
};

// A still picture of a view fading out over the place it holds, for a change
// that gives the view new content in place: the old look leaves while the
// view shows the new one. The picture lives in `host` (the view's ancestor)
// and is deleted when it has faded.
namespace Afterimage {
QWidget* fadeOut(QWidget* view, QWidget* host, const Curve& curve);
bool is(const QWidget* w);
}  // namespace Afterimage

}  // namespace kestrova
