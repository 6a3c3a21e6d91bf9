/*
 * Builds the card that asks before a restart and keeps its facts current while it is open. The
 * constructor lays out every label once, then sync() fills those that depend on the monitor's
 * vitals and runs again on each vitalsChanged. The note takes a separate path, from the model
 * through showNote(), when it is built and on restartNoteChanged. The buttons decide nothing here:
 * each click is handed to the model, and this code does not close the card itself. The static text
 * builders take plain values, so they work without a card.
 */
#include "ui/window/RestartModal.h"

#include "app/AppModel.h"
#include "app/Monitor.h"
#include "app/SwapText.h"
#include "core/Fmt.h"
#include "core/Palette.h"
#include "ui/design/Buttons.h"
#include "ui/design/Colors.h"
#include "ui/design/Icons.h"
#include "ui/design/Surface.h"
#include "ui/design/Typeset.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include <cmath>

namespace kestrova {

namespace {

const QColor rowLine = Colors::hex(0x26282E);

// One row of facts; its label and value are kept to be updated in place.
QWidget* fact(const QString& symbol, const Color& tint, Label*& label, Label*& value, const Color& valueColor) {
    // The row has no parent yet; adding it to the facts layout gives it one. The two labels come
    // back through the reference parameters, so the members passed in are valid once this returns.
    auto* row = new QWidget;
    row->setFixedHeight(40);
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(10);
    h->addWidget(new IconTile(symbol, Colors::q(tint), 24));
    label = new Label({}, textStyle(12.5, Weight::regular, Palette::text));
    h->addWidget(label);
    h->addStretch(1);
    value = new Label({}, textStyle(12.5, Weight::semibold, valueColor, true));
    h->addWidget(value);
    new Hairline(row, Qt::AlignTop, rowLine);
    return row;
}

}  // namespace

QString RestartModal::uptimeLine(Date boot, Date now) {
    // The day count comes from Vitals, while the hours below come from the raw difference in
    // seconds.
    Vitals v(boot);
    const std::int64_t days = v.uptimeDays(now);
    if (days < 1) {
        // Never below 0, and a clock that makes no sense counts as 0.
        double hours = std::floor((now - boot) / 3600);
        // This has to come before the cast, because converting a non-finite double to an integer
        // is undefined. With boot 5 h 40 min ago, 20400 / 3600 is 5.67, floored to 5, giving "On
        // for 5 hours"; a boot time in the future gives "0 hours".
        if (!std::isfinite(hours) || hours < 0) hours = 0;
        const auto h = static_cast<long long>(hours);
        return QString("On for %1 %2, since %3.")
            .arg(h)
            .arg(h == 1 ? "hour" : "hours")
            .arg(QString::fromStdString(Fmt::clock(boot, boot)));
    }
    // Reached with one day or more, so the singular is used for exactly 1.
    return QString("On since %1, %2 %3 ago.")
        .arg(QString::fromStdString(Fmt::dayMonth(boot)))
        .arg(static_cast<long long>(days))
        .arg(days == 1 ? "day" : "days");
}

RestartModal::RestartModal(AppModel& model, const Monitor& monitor, const Clock& clock, QWidget* parent)
    : ModalCard(cardWidth, parent), monitor_(monitor), clock_(clock) {
    auto* body = this->body();

    auto* header = new QHBoxLayout;
    header->setSpacing(14);
    header->addWidget(new IconTile("arrow.counterclockwise", Colors::q(Palette::blueText), 38));
    auto* titles = new QVBoxLayout;
    titles->setSpacing(3);
    titles->addWidget(new Label("Restart your computer?", textStyle(18, Weight::bold, Palette::text)));
    uptime_ = new Label({}, textStyle(12.5, Weight::regular, Palette::text2));
    titles->addWidget(uptime_);
    header->addLayout(titles, 1);
    body->addLayout(header);

    auto* facts = new QVBoxLayout;
    facts->setSpacing(0);
    facts->addWidget(fact("internaldrive", Palette::orange, swapLabel_, swap_, Palette::orange));
    facts->addWidget(fact("memorychip", Palette::blueText, writtenLabel_, written_, Palette::text));
    facts->addWidget(fact("checkmark", Palette::green, afterLabel_, after_, Palette::green));
    // This row's texts do not depend on the vitals, so they are set once here and sync() leaves
    // them alone.
    afterLabel_->setText("After the restart swap starts empty");
    after_->setText(afterValue);
    body->addLayout(facts);

    TextStyle noteStyle = textStyle(12, Weight::regular, Palette::text3);
    noteStyle.lineSpacing = 2;
    noteStyle.maxLines = 0;
    // What the desktop's own dialog will do, said before it is asked for.
    note_ = new Label({}, noteStyle);
    body->addWidget(note_);
    // Must follow the creation of note_, which showNote() writes to and measures.
    showNote(model);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    buttons->addStretch(1);
    auto* cancel = modalButton("Cancel");
    auto* remind = modalButton("Remind me tonight");
    auto* restart = new PrimaryButton("Restart now");
    restart->setFixedButtonHeight(36);
    buttons->addWidget(cancel);
    buttons->addWidget(remind);
    buttons->addWidget(restart);
    body->addLayout(buttons);
    cancel_ = cancel;
    remind_ = remind;
    restart_ = restart;

    // The model is the context object of these three connections, so they end when either the
    // button or the model is destroyed, and the captured reference is not used after that.
    connect(cancel, &QAbstractButton::clicked, &model, [&model] { model.setRestartSheet(false); });
    connect(remind, &QAbstractButton::clicked, &model, [&model] { model.remindRestart(); });
    connect(restart, &QAbstractButton::clicked, &model, [&model] { model.restartNow(); });
    // Each sample changes the facts in place: hover, focus and a press stay.
    connect(&monitor, &Monitor::vitalsChanged, this, &RestartModal::sync);
    // The note follows the desktop found on the bus, even while shown.
    connect(&model, &AppModel::restartNoteChanged, this, [this, &model] { showNote(model); });
    // Last, since it writes through label pointers that are null until the rows above exist; it
    // fills the card without waiting for the first sample.
    sync();
}

void RestartModal::showNote(const AppModel& model) {
    // The text goes in first because the height below is measured from it. The width used is 460 -
    // 44 = 416.
    note_->setText(QString::fromStdString(model.restartNote()));
    // Its height is fixed to what the card's inner width needs.
    note_->setMinimumHeight(note_->heightForWidth(static_cast<int>(cardWidth) - 44));
}

QString RestartModal::swapLabel(const SwapPlaces& places) {
    const std::string where = SwapText::where(places);
    // The place text has to bring its own leading space, as nothing is put between it and "Swap":
    // " on your disk" gives "Swap on your disk now".
    return where.empty() ? QString("Swap in use now") : "Swap" + QString::fromStdString(where) + " now";
}

QString RestartModal::writtenLabel(const SwapPlaces& places, Date boot) {
    // Disk is named only when it is the sole kind of the two; with both disk and zram, or with
    // neither, the wording falls back to "swap". The parentheses are needed because + binds
    // tighter than ?:.
    return QString("Memory written to ") + (places.disk && !places.zram ? "disk" : "swap") + " since " +
           QString::fromStdString(Fmt::dayMonth(boot));
}

QStringList RestartModal::facts() const {
    // The order is a contract with callers that read by index: the labels for swap and for after
    // the restart sit at 5 and 6, behind the values.
    return {uptime_->text(), swap_->text(),      writtenLabel_->text(), written_->text(),
            after_->text(),  swapLabel_->text(), afterLabel_->text()};
}

QString RestartModal::note() const { return note_->text(); }

void RestartModal::sync() {
    const Vitals& v = monitor_.vitals();
    // There is no timer in this class, so the uptime line moves on when a sample arrives.
    uptime_->setText(uptimeLine(v.boot, clock_.now()));
    swapLabel_->setText(swapLabel(v.swapPlaces));
    swap_->setText(QString::fromStdString(Fmt::bytes(v.swapUsed)));
    writtenLabel_->setText(writtenLabel(v.swapPlaces, v.boot));
    written_->setText(QString::fromStdString(Fmt::bytes(v.swappedOut)));
}

}  // namespace kestrova
