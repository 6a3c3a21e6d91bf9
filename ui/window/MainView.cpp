#include "ui/window/MainView.h"

#include "app/AppModel.h"
#include "app/Monitor.h"
#include "core/Log.h"
#include "core/Palette.h"
#include "ui/clean/CleanSheet.h"
#include "ui/design/Buttons.h"
#include "ui/design/Env.h"
#include "ui/design/Colors.h"
#include "core/Motion.h"
#include "ui/design/Entrance.h"
#include "ui/design/Presence.h"
#include "ui/menubar/Prefs.h"
#include "ui/menubar/SettingsSheet.h"
#include "ui/window/ConfirmModal.h"
#include "ui/window/Modal.h"
#include "ui/window/RestartModal.h"
#include "ui/window/Screens.h"
#include "ui/window/ToastView.h"
#include "ui/window/WindowSnapshot.h"
#include "ui/window/WindowToolbar.h"

#include <QAbstractButton>
#include <QKeyEvent>
#include <QPalette>
#include <QShortcut>
#include <QVBoxLayout>

namespace kestrova {

namespace {

// In: up from `rise` points lower, fading in and growing from 96 %; out:
// fading while shrinking to 98 %; both about the bottom centre.
Transition toastTransition(double rise) {
    const QPointF bottom(0.5, 1);
    return {Look{0, QPointF(0, rise), 0.96, bottom}, Look{0, QPointF(), 0.98, bottom}};
}

}  // namespace

MainView::MainView(AppModel& model, Monitor& monitor, const Clock& clock, QWidget* parent)
    : QWidget(parent), model_(model), monitor_(monitor), clock_(clock) {
    makeScreen_ = [this](Tab tab) { return makeScreen(tab, ScreenContext{model_, monitor_, clock_}); };
    setMinimumSize(minWidth, minHeight);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Colors::q(Palette::window));
    setPalette(pal);
    // Focus comes here by a click or from the program (for Esc and Return),
    // never by Tab: it would be a stop with nothing to show it.
    setFocusPolicy(Qt::ClickFocus);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    toolbar_ = new WindowToolbar(model, monitor, clock, this);
    column->addWidget(toolbar_);
    stack_ = new QWidget(this);
    column->addWidget(stack_, 1);
    stack_->installEventFilter(this);

    connect(&model, &AppModel::changed, this, [this](AppModel::Field f) {
        using F = AppModel::Field;
        switch (f) {
        case F::tab: syncScreen(); syncToast(); break;
        case F::confirming:
        case F::cleanProgress:
        case F::cleanSummary:
        case F::restartSheet:
        case F::settingsOpen: syncLayers(); break;
        case F::items:
        case F::selected:
            // The confirmation follows the ticks while it shows.
            if (model_.confirming() && layers_[0]) rebuild(Layer::confirm);
            break;
        case F::toast: syncToast(); break;
        default: break;
        }
    });
    sync();
}

void MainView::setScreenMaker(ScreenMaker maker) {
    makeScreen_ = std::move(maker);
    if (screen_) screen_->deleteLater();
    screen_ = nullptr;
    syncScreen();
}

bool MainView::showsCleanSheet(const AppModel& model) {
    return (model.cleanProgress() && model.cleanProgress()->showsSheet()) || model.cleanSummary().has_value();
}

int MainView::toastPadding(Tab tab) {
    switch (tab) {
    case Tab::clean: return 84;
    case Tab::home: return 52;
    default: return 22;
    }
}

void MainView::sync() {
    syncScreen();
    syncLayers();
    syncToast();
}

void MainView::syncScreen() {
    if (screen_ && screenTab_ == model_.tab()) return;
    if (screen_) screen_->deleteLater();
    screenTab_ = model_.tab();
    QWidget* made = makeScreen_ ? makeScreen_(screenTab_) : nullptr;
    screen_ = made ? made : new QWidget;
    screen_->setParent(stack_);
    screenEntrance(screen_);
    screen_->lower();
    screen_->show();
    place();
}

std::function<void()> MainView::dismissOf(Layer which) const {
    AppModel& m = model_;
    switch (which) {
    case Layer::confirm: return [&m] { m.setConfirming(false); };
    case Layer::cleanSheet:
        // While a clean runs without its summary a tap does nothing.
        if (!m.cleanSummary()) return {};
        return [&m] { m.setCleanSummary(std::nullopt); };
    case Layer::restart: return [&m] { m.setRestartSheet(false); };
    case Layer::settings: return [&m] { m.setSettingsOpen(false); };
    }
    return {};
}

ModalLayer* MainView::makeLayer(Layer which) {
    ModalCard* card = nullptr;
    switch (which) {
    case Layer::confirm: card = new ConfirmModal(model_); break;
    case Layer::restart: card = new RestartModal(model_, monitor_, clock_); break;
    case Layer::cleanSheet: card = new CleanSheet(model_); break;
    case Layer::settings: card = new SettingsSheet(model_, monitor_, Prefs::shared(), clock_); break;
    }
    auto* layer = new ModalLayer(card, dismissOf(which), stack_);
    layer->setObjectName(QString("layer%1").arg(static_cast<int>(which)));
    return layer;
}

void MainView::syncLayers() {
    const std::array<bool, 4> shown{model_.confirming(), showsCleanSheet(model_), model_.restartSheet(),
                                    model_.settingsOpen()};
    for (int i = 0; i < 4; ++i) {
        auto& layer = layers_[i];
        const Curve snappy = Curve::of(Motion::snappy());
        if (shown[i] && !layer) {
            // The dim fades in while the card rises 8 points into place.
            layer = makeLayer(static_cast<Layer>(i));
            if (Env::rendering() || rebuilding_) {
                // Pictures show the end state, without paying for the effects.
                layer->show();
            } else {
                Presence::insert(layer, Transition::opacity(), snappy);
                Presence::insert(layer->card(), Transition::riseFade(8, 0.96, 0), snappy);
            }
            // Esc and Return come here first, whatever had the focus below;
            // someone on the keyboard goes on into the dialog.
            if (!layer->focusFirst()) setFocus(Qt::OtherFocusReason);
        } else if (!shown[i] && layer) {
            // It fades out taking no clicks, and is deleted later: the
            // dismiss that got here may still be on the stack.
            Presence::remove(layer, Transition::opacity(), snappy);
            // The card leaves the way it came: sinking, shrinking, fading.
            Presence::remove(layer->card(), Transition::riseFade(8, 0.96, 0), snappy, true);
            layer = nullptr;
        } else if (layer) {
            layer->setOnDismiss(dismissOf(static_cast<Layer>(i)));
        }
    }
    // A covered dialog keeps its look but none of its keys (a sheet's Return
    // shortcut): they are the top layer's, and come back when it goes.
    for (auto& layer : layers_) {
        if (!layer) continue;
        const bool covered = layer != topLayer();
        for (auto* key : layer->findChildren<QShortcut*>()) {
            if (covered && key->isEnabled()) {
                key->setEnabled(false);
                key->setProperty("covered", true);
            } else if (!covered && key->property("covered").toBool()) {
                key->setEnabled(true);
                key->setProperty("covered", false);
            }
        }
    }
    place();
}

void MainView::syncToast() {
    const auto& toast = model_.toast();
    if (toast_ && (!toast || toast_->toast().id != toast->id)) {
        Presence::remove(toast_, toastTransition(0), Curve::of(Motion::quick()));
        toast_ = nullptr;
    }
    if (toast && !toast_) {
        toast_ = new ToastView(model_, *toast, stack_);
        place();
        // It comes up from just below the window's bottom edge.
        Presence::insert(toast_, toastTransition(toastPadding(model_.tab()) + toast_->height()),
                         Curve::of(Motion::snappy()));
        // Without an action it lets clicks and hovering through.
        if (!toast->action) toast_->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    place();
}

void MainView::place() {
    const QRect all(QPoint(0, 0), stack_->size());
    if (screen_) screen_->setGeometry(all);
    for (auto& layer : layers_) {
        if (!layer) continue;
        layer->setGeometry(all);
        layer->raise();
    }
    if (toast_) {
        const QSize s = toast_->sizeFor(all.width() - 40);
        toast_->setGeometry((all.width() - s.width()) / 2, all.height() - toastPadding(model_.tab()) - s.height(),
                            s.width(), s.height());
        toast_->raise();
    }
}

void MainView::rebuild(Layer which) {
    // The same dialog with fresh content: it is swapped in place, no entrance.
    auto& layer = layers_[static_cast<int>(which)];
    layer->hide();
    layer->deleteLater();
    layer = nullptr;
    rebuilding_ = true;
    syncLayers();
    rebuilding_ = false;
}

ModalLayer* MainView::topLayer() const {
    for (int i = 3; i >= 0; --i)
        if (layers_[i]) return layers_[i];
    return nullptr;
}

bool MainView::handleKey(int key) {
    ModalLayer* top = topLayer();
    if (!top) return false;
    const bool esc = key == Qt::Key_Escape;
    const bool ret = key == Qt::Key_Return || key == Qt::Key_Enter;
    if (!esc && !ret) return false;
    if (top == layers_[0]) {
        if (esc) model_.setConfirming(false);
        if (ret) static_cast<ConfirmModal*>(top->card())->confirm();
        return true;
    }
    if (top == layers_[2]) {
        if (esc) model_.setRestartSheet(false);
        return true;  // Return does nothing here, and goes no further
    }
    if (top == layers_[3]) {
        // Return is the settings' Done, and only while they are on top.
        if (esc) model_.setSettingsOpen(false);
        if (ret) static_cast<SettingsSheet*>(top->card())->doneButton()->click();
        return true;
    }
    // The clean sheet owns its keys; Esc closes it.
    if (esc) {
        if (auto dismiss = dismissOf(Layer::cleanSheet)) dismiss();
    }
    return true;
}

void MainView::opened() {
    if (Env::rendering()) return;
    if (model_.hooks.setActivationPolicy) model_.hooks.setActivationPolicy(ActivationPolicy::regular);
    if (model_.hooks.activate) model_.hooks.activate();
    monitor_.setLive("window", true);
    model_.scanIfStale();
    model_.refreshProjects(false);
    model_.refreshGrowthIfStale();
    if (life_.scheduler) WindowSnapshot::ifAsked(*life_.scheduler, life_.env);
}

void MainView::closed() {
    if (Env::rendering()) return;
    monitor_.setLive("window", false);
    if (model_.hooks.setActivationPolicy) model_.hooks.setActivationPolicy(ActivationPolicy::accessory);
    Log::note("window closed, back to menu bar only", life_.env);
}

void MainView::keyPressEvent(QKeyEvent* event) {
    if (handleKey(event->key())) {
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void MainView::resizeEvent(QResizeEvent*) {
    layout()->activate();
    place();
}

bool MainView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == stack_ && event->type() == QEvent::Resize) place();
    return QWidget::eventFilter(watched, event);
}

}  // namespace kestrova
