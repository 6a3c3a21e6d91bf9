/*
 * Turns a recommendation, the state of its fix and the armed key into the words that buttons, tips
 * and tags show, and keeps no state of its own. On the hero and row buttons the state of the fix
 * decides the text first, then an armed key equal to armKey asks for the second click, and the
 * plain label comes last. The batch functions build on the same progress and count of safe fixes,
 * so a caller passes both the same values.
 */
#include "ui/window/RecText.h"

#include "ui/design/Colors.h"

#include <algorithm>

namespace kestrova::RecText {

ReasonLook reasonLook(RecReason reason) {
    // The length goes along with the pointer, so the text need not end in a null byte.
    return {QString::fromUtf8(RecReasonInfo::label(reason).data(), qsizetype(RecReasonInfo::label(reason).size())),
            QString::fromUtf8(RecReasonInfo::symbol(reason).data(), qsizetype(RecReasonInfo::symbol(reason).size())),
            Colors::q(RecReasonInfo::fg(reason)), Colors::q(RecReasonInfo::bg(reason))};
}

QString capitalizedFirst(const QString& text) {
    if (text.isEmpty()) return text;
    return text.left(1).toUpper() + text.mid(1);
}

QString doneLine(const Rec& rec) {
    return "Done. " + capitalizedFirst(QString::fromStdString(rec.effect)) + ".";
}

std::string armKey(const Rec& rec) { return "rec:" + rec.id; }

QString heroLabel(const Rec& rec, std::optional<RecState> state, const std::optional<std::string>& armed) {
    if (state) {
        switch (*state) {
        case RecState::queued: return "Waiting its turn";
        case RecState::busy: return QString::fromStdString(rec.busyLabel);
        case RecState::done: return QString::fromStdString(rec.doneLabel);
        }
    }
    // An empty armed never equals a key, so it needs no check of its own. A shortLabel of "Quit"
    // gives "Click again to quit".
    if (armed == armKey(rec)) return "Click again to " + QString::fromStdString(rec.shortLabel).toLower();
    return QString::fromStdString(rec.actionLabel);
}

RowButton rowButton(const Rec& rec, std::optional<RecState> state, const std::optional<std::string>& armed) {
    // The warn tone and the countdown follow the key alone; the text follows
    // the fix first.
    const bool isArmed = armed == armKey(rec);
    // Without a default, a state that has no case here would drop through to the armed and idle
    // texts below.
    if (state) {
        switch (*state) {
        case RecState::queued: return {RowMark::clock, "Queued", isArmed};
        case RecState::busy: return {RowMark::spinner, QString::fromStdString(rec.busyLabel), isArmed};
        case RecState::done: return {RowMark::check, QString::fromStdString(rec.doneLabel), isArmed};
        }
    }
    if (isArmed) return {RowMark::none, "Click again", true};
    return {RowMark::none, QString::fromStdString(rec.shortLabel), false};
}

QString safeTip(const std::vector<Rec>& safe) {
    QStringList phrases;
    for (const auto& rec : safe) {
        // "Quit Slack" becomes "quits Slack": mid(5) drops "Quit " with its space and keeps the
        // capitals of the name, which the last branch would lower. With a stopLeftovers fix titled
        // "Stop old helpers" after it, the tip starts "Quits Slack and stops old helpers."
        const QString title = QString::fromStdString(rec.title);
        if (rec.action.kind == RecAction::Kind::stopLeftovers)
            phrases << "stops " + QString(title).remove("Stop ");
        else if (title.toLower().startsWith("quit"))
            phrases << "quits " + title.mid(5);
        else
            phrases << title.toLower();
    }
    if (phrases.isEmpty()) return {};
    QString joined = phrases.back();
    if (phrases.size() > 1) joined = phrases.mid(0, phrases.size() - 1).join(", ") + " and " + phrases.back();
    return capitalizedFirst(joined) + ". None of them has anything to save.";
}

bool showsBatch(const std::optional<BatchProgress>& batch, std::size_t safeCount) {
    return batch.has_value() || safeCount >= 2;
}

QString batchLabel(const std::optional<BatchProgress>& batch, std::size_t safeCount) {
    // With done 1 and total 3 this reads "Working, 2 of 3"; once done reaches 3, min holds it at
    // "3 of 3".
    if (batch) return QString("Working, %1 of %2").arg(std::min(batch->done + 1, batch->total)).arg(batch->total);
    return QString("Do the %1 safe ones").arg(safeCount);
}

}  // namespace kestrova::RecText
