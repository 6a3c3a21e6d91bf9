#include "ui/clean/CleanView.h"

#include "app/AppModel.h"
#include "ui/clean/CleanFooter.h"
#include "ui/clean/CleanHeader.h"
#include "ui/clean/FindingsList.h"
#include "ui/clean/ReportBanner.h"
#include "ui/clean/ScanViews.h"
#include "ui/design/Layouts.h"
#include "ui/design/Presence.h"
#include "ui/design/Surface.h"

#include <QStackedLayout>
#include <QVBoxLayout>

namespace kestrova {

namespace {

QWidget* place(QWidget* parent) {
    auto* w = new QWidget(parent);
    auto* v = new QVBoxLayout(w);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    w->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    return w;
}

// In from the top edge with a fade, out the same way.
Transition fromTop(double distance) { return Transition::riseFade(-distance, 1, 0); }

Curve smooth() { return Curve::of(Motion::smooth()); }

}  // namespace

CleanView::Body CleanView::bodyFor(bool hasItems, bool scanning) {
    return !hasItems && scanning ? Body::scanning : Body::list;
}

CleanView::CleanView(AppModel& model, QWidget* parent) : QWidget(parent), model_(model) {
    setAttribute(Qt::WA_TranslucentBackground);
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(0);
    header_ = place(this);
    banner_ = place(this);
    asHighAsItsLines(banner_);
    barPlace_ = place(this);
    header_->layout()->addWidget(new CleanHeader(model, header_));
    column_->addWidget(header_);
    column_->addWidget(banner_);
    column_->addWidget(barPlace_);
    // Painted over a see-through row: an opaque filled child under the
    // screen's entrance effect is left out of every repaint once the effect
    // rests, and its row kept whatever pixels were there before.
    auto* line = new QWidget(this);
    line->setFixedHeight(1);
    hairline(line, Qt::AlignTop);
    column_->addWidget(line);
    bodyPlace_ = new QWidget(this);
    auto* stack = new QStackedLayout(bodyPlace_);
    stack->setStackingMode(QStackedLayout::StackAll);
    list_ = new FindingsList(model, bodyPlace_);
    stack->addWidget(list_);
    column_->addWidget(bodyPlace_, 1);
    footer_ = place(this);
    footer_->layout()->addWidget(new CleanFooter(model, footer_));
    column_->addWidget(footer_);

    connect(&model, &AppModel::reportChanged, this, &CleanView::syncBanner);
    connect(&model, &AppModel::itemsChanged, this, &CleanView::sync);
    connect(&model, &AppModel::scanProgressChanged, this, &CleanView::sync);
    sync();
    syncBanner();
}

ReportBanner* CleanView::reportBanner() const {
    return reportBanner_ && !Presence::leaving(reportBanner_) ? reportBanner_.data() : nullptr;
}

void CleanView::syncBanner() {
    const auto& report = model_.report();
    const bool animate = isVisible();
    if (report) {
        if (auto* banner = reportBanner()) {
            banner->setReport(*report);
        } else {
            reportBanner_ = new ReportBanner(model_, *report, banner_);
            banner_->layout()->addWidget(reportBanner_);
            if (animate) Presence::insert(reportBanner_, fromTop(reportBanner_->sizeHint().height()), smooth());
        }
    } else if (auto* banner = reportBanner()) {
        if (animate) Presence::remove(banner, fromTop(banner->height()), smooth());
        else delete banner;
    }
}

UpdatingBar* CleanView::updatingBar() const {
    return bar_ && !Presence::leaving(bar_) ? bar_.data() : nullptr;
}

ScanningView* CleanView::scanningView() const {
    return scanning_ && !Presence::leaving(scanning_) ? scanning_.data() : nullptr;
}

void CleanView::sync() {
    const bool hasItems = !model_.items().empty();
    const auto& progress = model_.scanProgress();
    const bool scanning = progress.has_value();
    const bool animate = isVisible();

    if (showsUpdatingBar(hasItems, scanning)) {
        if (auto* bar = updatingBar()) {
            bar->setProgress(*progress);
        } else {
            bar_ = new UpdatingBar(model_, *progress, barPlace_);
            barPlace_->layout()->addWidget(bar_);
            if (animate) Presence::insert(bar_, fromTop(UpdatingBar::barHeight), smooth());
        }
    } else if (auto* bar = updatingBar()) {
        if (animate) Presence::remove(bar, fromTop(UpdatingBar::barHeight), smooth());
        else delete bar;
    }

    const Body body = bodyFor(hasItems, scanning);
    auto* stack = static_cast<QStackedLayout*>(bodyPlace_->layout());
    if (body == Body::scanning) {
        if (auto* view = scanningView()) {
            view->setProgress(*progress);
        } else {
            scanning_ = new ScanningView(model_, *progress, bodyPlace_);
            stack->addWidget(scanning_);
            stack->setCurrentWidget(scanning_);
            if (animate) Presence::insert(scanning_, Transition::opacity(), smooth());
        }
        list_->hide();
    } else {
        // The list comes back at once under the scanning view, which fades
        // out over it; the list itself carries no effect, so scrolling a
        // long list never goes through an offscreen picture.
        list_->show();
        stack->setCurrentWidget(list_);
        if (auto* view = scanningView()) {
            if (animate) {
                view->raise();
                Presence::remove(view, Transition::opacity(), smooth());
            } else {
                delete view;
            }
        }
    }
    body_ = body;
}

}  // namespace kestrova
