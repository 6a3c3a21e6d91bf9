#pragma once

#include <functional>

#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QSizeF>
#include <QWidget>

#include <optional>

namespace kestrova {

class Anim;

// The side of the hovered view the bubble shows on; leading is always the
// left and trailing the right.
enum class TipEdge { top, bottom, leading, trailing };

namespace Tip {
constexpr double delay = 0.22;  // hover time before a bubble shows; never slowed
constexpr double fade = 0.14;   // fade-in; never slowed
constexpr double maxColumn = 230;
// How wide the column grows for one long word (a file's name), so it is
// broken only past this.
constexpr double maxWordColumn = 420;
// The text column for a text: its one-line width rounded up plus 2, at most
// 230, or as wide as its longest word plus 2, at most 420; the bubble adds
// 10 on each side.
double columnWidth(const QString& text);
QSizeF bubbleSize(const QString& text);
// The lines the bubble shows, an empty one between paragraphs set apart
// by a blank line.
QStringList lines(const QString& text);
// Where a bubble of `size` goes beside `anchor`, in screen coordinates with
// y growing downwards: by the edge, flipped between top and bottom when it
// would leave the screen, then kept 6 points inside `screen` (right and top
// margins win for a bubble larger than the screen). Without a screen only
// the edge rule applies.
QPointF place(const QRectF& anchor, const QSizeF& size, TipEdge edge, const std::optional<QRectF>& screen);
// Whether bubbles can blend into what lies under them (a compositor runs);
// tests set it.
std::function<bool()>& translucentWindows();
}  // namespace Tip

// The bubble: the text on the tooltip colours in a rounded rectangle. A
// frameless tool-tip window that takes no focus and no input. Where windows
// cannot blend (X11 without a compositor) it is an opaque rectangle with no
// shadow, as its transparent corners would come out black.
class TipBubble : public QWidget {
    Q_OBJECT
public:
    explicit TipBubble(bool translucent = true);
    bool translucent() const { return translucent_; }
    // The room around the bubble for its shadow.
    int margin() const;
    void setText(const QString& text);
    QString text() const { return text_; }
    QSize sizeHint() const override;
    void fadeIn();
    double opacity() const;
    // The bubble's picture in a rectangle (galleries draw it in place).
    static void paint(QPainter& p, const QRectF& rect, const QString& text, double opacity = 1);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString text_;
    Anim* fade_;
    bool translucent_;
};

// The one owner of the bubble. A hint asks to show after the hover delay;
// a later ask by another hint takes over, and only the hint that asked last
// may take the bubble away.
class TipController : public QObject {
    Q_OBJECT
public:
    static TipController& shared();
    // A fresh owner identity for one hint.
    static quint64 newOwner();

    // `part`: the rectangle inside the anchor the bubble stands beside (a
    // painted row's button, a bar segment); the whole anchor when absent.
    void show(const QString& text, quint64 owner, QWidget* anchor, TipEdge edge,
              std::optional<QRectF> part = std::nullopt);
    void hide(quint64 owner);
    // Takes the bubble away whoever asked, and one still waiting with it: a
    // dialog opened over its view, under a pointer that has not moved.
    void dismiss() { hide(owner_); }

    quint64 owner() const { return owner_; }
    bool waiting() const { return ticket_ != 0; }
    bool showing() const;
    // Where the bubble last stood beside, in screen coordinates, and on which edge.
    QRectF anchorFrame() const { return frame_; }
    TipEdge edge() const { return edge_; }
    TipBubble* bubble() const { return bubble_; }  // null until the first bubble

private:
    TipController() = default;
    void present(const QString& text, QWidget* anchor, TipEdge edge, const std::optional<QRectF>& part);
    QRectF frame_;
    TipEdge edge_ = TipEdge::top;
    quint64 owner_ = 0;
    quint64 ticket_ = 0;
    TipBubble* bubble_ = nullptr;
};

// Gives a widget a hint: hovering it asks the controller for the bubble,
// leaving, hiding or destroying it takes the bubble away.
class TipHint : public QObject {
    Q_OBJECT
public:
    TipHint(QWidget* target, const QString& text, TipEdge edge);
    ~TipHint() override;
    void setText(const QString& text);
    QString text() const { return text_; }
    TipEdge edge() const { return edge_; }
    quint64 owner() const { return owner_; }
    // What the pointer does; tests call these too.
    void hover(bool inside);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> target_;
    QString text_;
    TipEdge edge_;
    quint64 owner_;
};

TipHint* tip(QWidget* w, const QString& text, TipEdge edge = TipEdge::top);

// A small "info.circle" mark that exists to carry a hint (below it unless
// told), brightening while hovered (fixed 0.15 s).
class InfoTip : public QWidget {
    Q_OBJECT
public:
    explicit InfoTip(const QString& text, TipEdge edge = TipEdge::bottom, QWidget* parent = nullptr);
    TipHint* hint() const { return hint_; }
    void setHovered(bool on);
    QSize sizeHint() const override { return {18, 18}; }

protected:
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;
    void paintEvent(QPaintEvent*) override;

private:
    TipHint* hint_;
    bool hover_ = false;
    Anim* hoverAnim_;
};

}  // namespace kestrova
