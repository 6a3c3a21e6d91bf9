/*
 * Builds the storage part of the menu: a button listing up to three categories, or a prompt with
 * its own button while the model has no report. SpaceSection::sync reads the model's report, shows
 * one of the two widgets, hides the other, and passes a present report through SpaceRules::rows to
 * SpaceList. Rows reach the list with texts, colors and bar lengths worked out, so painting only
 * places them. Sync runs once at construction and again on storageChanged, and a click on either
 * button opens the storage tab.
 */
#include "ui/menubar/SpaceSection.h"

#include "app/AppModel.h"
#include "core/Fmt.h"
#include "ui/design/Buttons.h"
#include "ui/design/Colors.h"
#include "ui/design/Glyphs.h"
#include "ui/design/Icons.h"
#include "ui/design/Shape.h"
#include "ui/design/Typeset.h"
#include "ui/window/PressScale.h"

#include <QHBoxLayout>
#include <QStringList>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace kestrova {

namespace {

constexpr double pad = 10;
constexpr double between = 7;
constexpr double gap = 8;
constexpr double symbolFrame = 16;
constexpr double symbolPoints = 10.5;
constexpr double sizeFrame = 58;

QString q(std::string_view s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }

TextStyle titleStyle() { return textStyle(12, Weight::regular, Palette::textChip); }
TextStyle sizeStyle() { return textStyle(12, Weight::semibold, Palette::text2, true); }
// The taller of the text line and the symbol, rounded up. The symbol's side is 10.5 / 0.82, about
// 12.8, so a row is at least 13 high. sizeHint and paintEvent both step by this height and must
// agree, or the last row leaves the box.
double rowHeight() { return std::ceil(std::max(Typeset::lineHeight(titleStyle()), symbolPoints / 0.82)); }

}  // namespace

namespace SpaceRules {

std::vector<SpaceRow> rows(const StorageReport& report) {
    // Under the home disk's free figure: what lies on it, not on other disks.
    std::vector<std::pair<const StorageCategory*, std::int64_t>> here;
    // The pointers aim into the report's own list, so the loop must bind by reference; they are
    // not kept past this call.
    for (const auto& c : report.categories) here.emplace_back(&c, c.onHomeDisk());
    // Stable, so categories of equal size keep the report's order.
    std::stable_sort(here.begin(), here.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    std::vector<SpaceRow> out;
    const std::size_t shown = std::min<std::size_t>(here.size(), 3);
    // The test of shown keeps front() off an empty list, and the floor of 1 keeps a largest size
    // of 0 from dividing by zero. Sizes of 40, 20 and 5 GB give bars of 64, 32 and 8 points.
    const double reference = std::max<double>(shown ? double(here.front().second) : 0.0, 1.0);
    for (std::size_t i = 0; i < shown; ++i) {
        const StorageCategory& c = *here[i].first;
        const std::int64_t bytes = here[i].second;
        const double share = std::clamp(double(bytes) / reference, 0.0, 1.0);
        out.push_back({c.kind, q(StorageKinds::title(c.kind)), q(StorageKinds::symbol(c.kind)),
                       QString::fromStdString(Fmt::bytes(bytes)), Colors::q(StorageKinds::color(c.kind)),
                       barWidth * share});
    }
    return out;
}

}  // namespace SpaceRules

SpaceList::SpaceList(QWidget* parent) : QAbstractButton(parent) {
    setObjectName("space-list");
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    pressScale(this);
}

void SpaceList::setRows(std::vector<SpaceRow> rows) {
    rows_ = std::move(rows);
    // The button reads as its rows do.
    QStringList parts;
    for (const SpaceRow& row : rows_) parts << row.title << row.size;
    setAccessibleName(parts.join(", "));
    // The number of rows sets the height, so the layout has to ask for the hint again.
    updateGeometry();
    update();
}

QSize SpaceList::sizeHint() const {
    const double n = double(rows_.size());
    // Three rows 16 high give 20 + 48 + 14 = 82. The max keeps an empty list at its padding of 20
    // instead of taking off a gap.
    const double h = 2 * pad + n * rowHeight() + std::max(n - 1, 0.0) * between;
    return {200, int(std::ceil(h))};
}

QSize SpaceList::minimumSizeHint() const { return {0, sizeHint().height()}; }

void SpaceList::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    Shape::fill(p, QRectF(rect()), 10, Colors::hex(0x23252A));
    const double h = rowHeight();
    double y = pad;
    for (const SpaceRow& row : rows_) {
        const double mid = y + h / 2;
        const double side = symbolPoints / 0.82;
        Glyphs::paint(p, QRectF(pad + (symbolFrame - side) / 2, mid - side / 2, side, side), row.symbol, row.color,
                      Weight::semibold);
        // Size and track are placed from the right edge, and the title gets what is left. At a
        // width of 300 the size starts at 232, the track at 160, and the title runs from 34 to
        // 154.
        const double right = width() - pad;
        const QRectF size(right - sizeFrame, y, sizeFrame, h);
        Typeset::draw(p, size, sizeStyle(), row.size, Qt::AlignRight | Qt::AlignVCenter);
        const QRectF track(size.left() - gap - SpaceRules::barWidth, mid - 2, SpaceRules::barWidth, 4);
        Shape::fill(p, track, 2, Colors::hex(0x2A2C33));
        if (row.bar > 0) Shape::fill(p, QRectF(track.left(), track.top(), row.bar, 4), 2, row.color);
        const double x = pad + symbolFrame + gap;
        // At least 6 points of space before the bar.
        Typeset::draw(p, QRectF(x, y, std::max(track.left() - 6 - x, 0.0), h), titleStyle(), row.title);
        y += h + between;
    }
}

SpaceSection::SpaceSection(AppModel& model, QWidget* parent) : QWidget(parent), model_(model) {
    setObjectName("space");
    auto* stack = new QHBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    list_ = new SpaceList;
    stack->addWidget(list_);
    connect(list_, &QAbstractButton::clicked, this, [this] { model_.showWindow(Tab::storage); });

    prompt_ = new QWidget;
    prompt_->setFixedHeight(30);
    auto* row = new QHBoxLayout(prompt_);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(9);
    row->addWidget(new IconTile("chart.pie", Colors::q(Palette::purple), 22), 0, Qt::AlignVCenter);
    row->addWidget(new Label("See what takes your space", textStyle(12.5, Weight::regular, Palette::textChip)), 0,
                   Qt::AlignVCenter);
    row->addStretch(1);
    measure_ = new SecondaryButton("Measure");
    measure_->setFixedButtonHeight(24);
    measure_->setFontSize(11.5);
    row->addWidget(measure_, 0, Qt::AlignVCenter);
    connect(measure_, &QAbstractButton::clicked, this, [this] { model_.showWindow(Tab::storage); });
    stack->addWidget(prompt_);

    connect(&model_, &AppModel::storageChanged, this, &SpaceSection::sync);
    // Comes last, since sync touches both list_ and prompt_.
    sync();
}

// Asks for the widget's own hidden flag: isVisible() would also be false while a parent is not
// shown.
bool SpaceSection::showsList() const { return !list_->isHidden(); }

void SpaceSection::sync() {
    const auto& report = model_.storage();
    list_->setVisible(report.has_value());
    prompt_->setVisible(!report.has_value());
    if (report) list_->setRows(SpaceRules::rows(*report));
    updateGeometry();
}

}  // namespace kestrova
