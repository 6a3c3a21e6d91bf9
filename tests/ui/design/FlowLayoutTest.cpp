/*
 * Checks a wrapping row layout twice over the same rules: first as pure geometry, where one table
 * of sizes feeds both the measuring and the placing function, then through real child widgets with
 * a gap of 6. A last test covers the spelling of small numbers.
 */
#include "tests/ui/design/DesignTestApp.h"
#include "ui/design/FlowLayout.h"
#include "ui/design/Words.h"

#include <QWidget>

#include <limits>

namespace kestrova {
namespace {

struct FlowCase {
    const char* name;
    std::vector<QSizeF> sizes;
    // Empty means no width limit, so everything stays in one row.
    std::optional<double> width;
    // The width is that of the widest row, capped at the given width: a 200 wide child in 100
    // measures 100.
    QSizeF measured;
    std::vector<QPointF> placed;  // top-left corners in bounds of the given width
};

TEST(FlowLayout, GeometryCases) {
    const FlowCase cases[] = {
        {"no children", {}, 300, {0, 0}, {}},
        {"open width keeps one row",
         {{40, 20}, {30, 20}, {50, 20}},
         std::nullopt,
         {132, 20},
         {{0, 0}, {46, 0}, {82, 0}}},
        {"exact fit of two, third wraps",
         {{40, 20}, {40, 20}, {40, 20}},
         86,
         {86, 46},
         {{0, 0}, {46, 0}, {0, 26}}},
        {"one point less: a row each",
         {{40, 20}, {40, 20}, {40, 20}},
         85,
         {40, 72},
         {{0, 0}, {0, 26}, {0, 52}}},
        {"row as tall as its tallest, top aligned",
         {{30, 12}, {30, 20}, {80, 10}},
         70,
         {70, 36},
         {{0, 0}, {36, 0}, {0, 26}}},
        {"too wide child takes its own row",
         {{30, 10}, {200, 10}, {30, 10}},
         100,
         {100, 42},
         {{0, 0}, {0, 16}, {0, 32}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QSizeF m = FlowLayout::measure(c.sizes, 6, c.width);
        EXPECT_DOUBLE_EQ(m.width(), c.measured.width());
        EXPECT_DOUBLE_EQ(m.height(), c.measured.height());
        // Placing needs a real rectangle, so an open width becomes one far wider than any row
        // here.
        double w = c.width.value_or(1e6);
        // The origin is off zero so that a placement ignoring the bounds' corner fails.
        auto rects = FlowLayout::place(c.sizes, 6, QRectF(10, 20, w, 500));
        // Stops here on a mismatch, since the loop indexes both lists by the same i.
        ASSERT_EQ(rects.size(), c.placed.size());
        for (size_t i = 0; i < rects.size(); ++i) {
            EXPECT_EQ(rects[i].topLeft(), c.placed[i] + QPointF(10, 20)) << i;
            EXPECT_EQ(rects[i].size(), c.sizes[i]) << i;  // ideal size, never squeezed
        }
    }
}

class Fixed : public QWidget {
public:
    Fixed(QSize s, QWidget* parent) : QWidget(parent), s_(s) {}
    QSize sizeHint() const override { return s_; }

private:
    QSize s_;
};

TEST(FlowLayout, LaysOutWidgets) {
    test::designApp();
    QWidget box;
    auto* flow = new FlowLayout(&box, 6);
    std::vector<QWidget*> kids;
    for (int i = 0; i < 3; ++i) {
        // Heights come out as 12, 20, 12; the box owns the widgets as their parent.
        kids.push_back(new Fixed(QSize(40, 12 + 8 * (i % 2)), &box));
        flow->addWidget(kids.back());
    }
    EXPECT_EQ(flow->sizeHint(), QSize(132, 20));
    EXPECT_EQ(flow->heightForWidth(86), 38);  // rows of 20 and 12, 6 apart
    // Two children need 40 + 6 + 40 = 86, so at 85 each gets its own row.
    EXPECT_EQ(flow->heightForWidth(85), 12 + 6 + 20 + 6 + 12);
    flow->setGeometry(QRect(0, 0, 86, 38));
    EXPECT_EQ(kids[0]->geometry(), QRect(0, 0, 40, 12));
    EXPECT_EQ(kids[1]->geometry(), QRect(46, 0, 40, 20));
    EXPECT_EQ(kids[2]->geometry(), QRect(0, 26, 40, 12));
}

// Zero to ten are words; larger and negative numbers stay digits, without a thousands separator.
TEST(Words, NumberTable) {
    const std::pair<long long, const char*> table[] = {
        {0, "Zero"},  {1, "One"},   {2, "Two"},  {3, "Three"}, {4, "Four"}, {5, "Five"},    {6, "Six"},
        {7, "Seven"}, {8, "Eight"}, {9, "Nine"}, {10, "Ten"},  {11, "11"},  {1234, "1234"}, {-2, "-2"},
    };
    for (const auto& [n, word] : table) EXPECT_EQ(Words::number(n), word) << n;
}

}  // namespace
}  // namespace kestrova
