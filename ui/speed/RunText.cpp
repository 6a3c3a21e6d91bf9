/*
 * Wraps a paragraph of differently styled runs word by word and paints it. The wrapping needs only
 * the runs, a width and the spacing; height, size hint and painting all rest on its result.
 * heightForWidth and paintEvent share one remembered layout, so at a given width the painted lines
 * match the height reported.
 */
#include "ui/speed/RunText.h"

#include "ui/design/Accessible.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace kestrova {

RunText::Placed RunText::place(const std::vector<Run>& runs, double width, double lineSpacing) {
    Placed out;
    double lineHeight = 0;
    // The tallest style sets the height of every line. With 16 and a spacing of 4, three lines
    // start at 0, 20 and 40 and take 56 in all.
    for (const auto& run : runs) lineHeight = std::max(lineHeight, Typeset::lineHeight(run.style));
    const double step = lineHeight + lineSpacing;
    double x = 0;
    int line = 0;
    bool lineEmpty = true;
    double pendingSpace = 0;  // the blank before the next word, in the style that wrote it
    for (int r = 0; r < int(runs.size()); ++r) {
        const auto& run = runs[std::size_t(r)];
        const double space = Typeset::width(run.style, " ");
        const QStringList parts = run.text.split(' ');
        for (int i = 0; i < parts.size(); ++i) {
            const QString& word = parts[i];
            // A blank at the end of a run leaves an empty last part, so its width is still counted
            // before the next run's first word.
            if (i > 0) pendingSpace += space;
            if (word.isEmpty()) continue;
            const double w = Typeset::width(run.style, word);
            double at = lineEmpty ? 0 : x + pendingSpace;
            // At width 100, with x at 80, a blank of 4 and a word of 30, the end would be 114, so
            // the word starts the next line and the blank is dropped.
            if (!lineEmpty && at + w > width) {
                ++line;
                at = 0;
            }
            out.words.push_back({word, r, QPointF(at, line * step)});
            x = at + w;
            lineEmpty = false;
            pendingSpace = 0;
        }
    }
    out.lines = out.words.empty() ? 0 : line + 1;
    out.height = out.lines == 0 ? 0 : out.lines * lineHeight + (out.lines - 1) * lineSpacing;
    return out;
}

RunText::RunText(std::vector<Run> runs, double lineSpacing, QWidget* parent)
    : QWidget(parent), runs_(std::move(runs)), lineSpacing_(lineSpacing) {
    QString spoken;
    for (const auto& run : runs_) spoken += run.text;
    Accessible::setText(this, spoken.simplified());
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

QSize RunText::sizeHint() const {
    // One endless line gives the natural width; above 480 the hint is capped and the text wraps.
    const auto one = place(runs_, 1e9, lineSpacing_);
    double w = 0;
    for (const auto& word : one.words)
        w = std::max(w, word.at.x() + Typeset::width(runs_[std::size_t(word.run)].style, word.text));
    return {int(std::ceil(std::min(w, 480.0))), heightForWidth(int(std::ceil(std::min(w, 480.0))))};
}

// The height comes from heightForWidth at the width given, not from the narrowest width.
QSize RunText::minimumSizeHint() const {
    double lineHeight = 0;
    for (const auto& run : runs_) lineHeight = std::max(lineHeight, Typeset::lineHeight(run.style));
    return {60, int(std::ceil(lineHeight))};
}

const RunText::Placed& RunText::placedAt(double width) const {
    // Runs and spacing are set only in the constructor, so the width alone decides. The reference
    // returned holds until another width is asked for.
    if (!placed_ || placed_->first != width) placed_ = std::make_pair(width, place(runs_, width, lineSpacing_));
    return placed_->second;
}

int RunText::heightForWidth(int w) const { return int(std::ceil(placedAt(w).height)); }

void RunText::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    for (const auto& word : placedAt(width()).words) {
        const TextStyle& s = runs_[std::size_t(word.run)].style;
        Typeset::drawLine(p, word.at + QPointF(0, Typeset::ascent(s)), s, word.text);
    }
}

}  // namespace kestrova
