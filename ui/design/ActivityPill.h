#pragma once

#include "core/ScanProgress.h"
#include "ui/design/Curve.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

namespace kestrova {

class Anim;
class AppModel;
struct CleanProgress;
class Label;
class ProgressRing;

// What the toolbar pill shows for a running clean or findings scan.
struct ActivityContent {
    std::optional<double> fraction;  // share done; none: the ring spins
    QString text;                    // the status line, also the accessible name
    bool stoppable = false;          // pointing offers to stop the scan
    bool operator==(const ActivityContent&) const = default;
};

// The capsule itself: a progress ring and one status line. While it is
// stoppable and the pointer is over it, the ring gives way to a cross, the
// line reads "Stop scan" and the fill brightens; a click then emits stop().
class PillCapsule : public QWidget {
    Q_OBJECT
public:
    explicit PillCapsule(const ActivityContent& content, QWidget* parent = nullptr);
    static constexpr double pillHeight = 26;
    static constexpr double leading = 8;
    static constexpr double trailing = 11;
    static constexpr double spacing = 7;
    static constexpr double ringBox = 14;
    static QString stopText() { return QStringLiteral("Stop scan"); }
    static QString hint(bool stoppable);

    // Text changes roll like a counter going up, on `textCurve`.
    void setContent(const ActivityContent& content, const Curve& textCurve);
    const ActivityContent& content() const { return content_; }
    void setHovered(bool on);
    bool hovered() const { return hover_; }
    bool hoverStop() const { return hover_ && content_.stoppable; }
    double hoverAmount() const;  // 0..1, how far the stop look is shown
    QString shownText() const;   // the line drawn now
    Label* label() const { return label_; }
    ProgressRing* ring() const { return ring_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

signals:
    void stop();
    void resized();

protected:
    void mouseMoveEvent(QMouseEvent*) override;
    void leaveEvent(QEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void paintEvent(QPaintEvent*) override;

private:
    bool onCapsule(QPointF pos) const;
    void applyHover();
    void relabel(const Curve& curve);
    ActivityContent content_;
    bool hover_ = false;
    bool pressed_ = false;
    Anim* hoverAnim_;
    ProgressRing* ring_;
    Label* label_;
};

// The toolbar's activity pill over the model: a clean first, then a
// findings scan, else nothing (a storage measurement shows nothing). The
// pill enters and leaves scaling from 0.85 and fading, on Motion snappy; a
// change from the scan pill to the clean pill swaps them the same way.
class ActivityPill : public QWidget {
    Q_OBJECT
public:
    explicit ActivityPill(AppModel& model, QWidget* parent = nullptr);
    ~ActivityPill() override;

    // The content rule. Non-finite fractions count as 0 before the percent
    // is taken.
    static std::optional<ActivityContent> content(const std::optional<CleanProgress>& clean,
                                                  const std::optional<ScanProgress>& scan,
                                                  std::optional<double> scanFraction);
    // fraction × 100 to the nearest whole number, halves away from zero.
    static long long percent(double fraction);

    // The capsule shown now, none while the model is idle (a leaving one is
    // not counted).
    PillCapsule* capsule() const { return shown_; }
    QSize sizeHint() const override;

private:
    void refresh();
    void fit();
    AppModel& model_;
    QPointer<PillCapsule> shown_;
    bool built_ = false;
};

}  // namespace kestrova
