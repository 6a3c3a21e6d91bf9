/*
 * Paints one storage row into its list's painter and supplies the click areas and the
 * screen-reader entry for it. Painting, click areas and spoken actions take their buttons from the
 * same geometry, so they agree on which exist. A click on the trash button hands the model the
 * row's key and the move to run. ArmedLook watches the model's armed key and turns it into an
 * amount from 0 to 1, which the list passes back in when it paints and records click areas.
 */
#include "ui/design/RevealText.h"
#include "ui/storage/StorageItemRow.h"

#include "app/AppModel.h"
#include "core/FS.h"
#include "core/Fmt.h"
#include "core/Motion.h"
#include "core/Rendering.h"
#include "platform/desktop/Reveal.h"
#include "ui/design/Anim.h"
#include "ui/design/Colors.h"
#include "ui/design/Curve.h"
#include "ui/design/Env.h"
#include "ui/design/Glyphs.h"
#include "ui/design/Indicators.h"
#include "ui/design/LiveMarks.h"
#include "ui/design/Shape.h"
#include "ui/design/Typeset.h"
#include "ui/storage/StorageRules.h"

#include <QPainter>

namespace kestrova {

namespace StorageActions {
// Returns a reference to a static, so assigning through it replaces the action for later calls.
// Click handlers call this when they run, not when they are built, so a replacement also reaches
// rows already laid out.
std::function<void(const std::vector<std::string>&)>& revealer() {
    static std::function<void(const std::vector<std::string>&)> f = [](const std::vector<std::string>& paths) {
        Desktop::reveal(paths);
    };
    return f;
}

std::function<void(const std::string&)>& folderOpener() {
    static std::function<void(const std::string&)> f = [](const std::string& folder) { Desktop::openFolder(folder); };
    return f;
}

std::function<bool(const std::string&)>& folderExists() {
    // From the path's bytes, so a name that is not UTF-8 is still there.
    static std::function<bool(const std::string&)> f = [](const std::string& folder) { return FS::isDir(folder); };
    return f;
}

}  // namespace StorageActions

namespace SizeBar {
void paint(QPainter& p, const QRectF& track, double bytes, double largest, const QColor& color, double minimum) {
    Shape::fill(p, track, track.height() / 2, Colors::hex(0x2A2C33));
    const double w = StorageRules::fill(bytes, largest, track.width(), minimum);
    Shape::fill(p, QRectF(track.left(), track.top(), w, track.height()), track.height() / 2, color);
}
}  // namespace SizeBar

namespace {
TextStyle armedStyle() { return textStyle(11, Weight::semibold, Palette::amberText); }
}  // namespace

bool StorageItemRow::busy(const AppModel& model) const { return model.trashing().contains(path); }
bool StorageItemRow::armed(const AppModel& model) const { return model.armed() == key(); }

QString StorageItemRow::trashTip(bool armed) {
    return armed ? "Click again to move it to the Trash" : "Move to Trash";
}

StorageItemRow::TrashLabel StorageItemRow::trashLabel(bool busy, bool armed) {
    if (busy) return TrashLabel::spinner;
    return armed ? TrashLabel::ask : TrashLabel::symbol;
}

// Works inwards from the right edge: 16 margin, 66 for the size, 10 gap, and 80 more when there is
// a bar. In a row from 0 to 400 without a bar, x starts at 308, an unarmed trash button spans 284
// to 308 and the reveal button 256 to 280.
StorageItemRow::Buttons StorageItemRow::buttons(const QRectF& rect, double isArmed) const {
    double x = rect.right() - 16 - 66 - 10;
    if (showsBar) x -= 70 + 10;
    Buttons b;
    const double mid = rect.center().y();
    if (canTrash) {
        // The right edge stays put while the width goes from 24 to the question's width plus 16.
        // With a question 90 wide, that is 65 at half armed and 106 at full, and the reveal button
        // is pushed left by the same growth.
        const double w = 24 + isArmed * (Typeset::width(armedStyle(), "Move to Trash?") + 16 - 24);
        b.trash = QRectF(x - w, mid - 12, w, 24);
        x -= w + 4;
    }
    if (reveal) b.reveal = QRectF(x - 24, mid - 12, 24, 24);
    return b;
}

void StorageItemRow::paint(QPainter& p, const QRectF& rect, const AppModel& model, double hover,
                           double isArmed) const {
    const bool isBusy = busy(model);
    p.save();
    if (isBusy) p.setOpacity(0.6);
    if (hover > 0) p.fillRect(rect, QColor::fromRgbF(1, 1, 1, float(0.03 * hover)));
    double x = rect.left() + leading;
    const double mid = rect.center().y();
    QColor tint = color;
    tint.setAlphaF(0.9 * color.alphaF());
    Glyphs::paint(p, QRectF(x + 4, mid - 6, 12, 12), symbol, tint, Weight::medium);
    x += 20 + 10;

    const Buttons b = buttons(rect, isArmed);
    double right = rect.right() - 16;
    const QRectF bytesBox(right - 66, rect.top(), 66, rect.height());
    right -= 66 + 10;
    if (showsBar) {
        QColor fillColor = color;
        fillColor.setAlphaF(0.85 * color.alphaF());
        SizeBar::paint(p, QRectF(right - 70, mid - 2, 70, 4), static_cast<double>(bytes),
                       static_cast<double>(std::max<std::int64_t>(largest, 1)), fillColor, 3);
        right -= 70 + 10;
    }
    // The text stops 8 points short of the leftmost thing present, so the name gets narrower as
    // the trash button widens.
    double textRight = right - 8;
    if (b.reveal) textRight = std::min(textRight, b.reveal->left() - 8);
    if (b.trash) textRight = std::min(textRight, b.trash->left() - 8);

    // Name and detail, shortened in the middle so the end (the extension) stays.
    TextStyle nameStyle = textStyle(12.5, Weight::medium, Palette::text);
    nameStyle.elide = Elide::middle;
    TextStyle detailStyle = textStyle(11, Weight::regular, Palette::text4);
    detailStyle.elide = Elide::middle;
    const QString line = QString::fromStdString(StorageRules::detailLine(detail, date));
    // In a narrow row the buttons can lie left of where the text starts, which would make the
    // width negative.
    const double textWidth = std::max(0.0, textRight - x);
    const QString name16 = QString::fromStdString(name);
    if (line.isEmpty()) {
        Typeset::draw(p, QRectF(x, rect.top(), textWidth, rect.height()), nameStyle, name16);
    } else {
        const double h1 = Typeset::lineHeight(nameStyle), h2 = Typeset::lineHeight(detailStyle);
        const double top = mid - (h1 + 1 + h2) / 2;
        Typeset::draw(p, QRectF(x, top, textWidth, h1), nameStyle, name16);
        Typeset::draw(p, QRectF(x, top + h1 + 1, textWidth, h2), detailStyle, line);
    }

    p.save();
    // Multiplied into the opacity in force, so the row's own dimming when busy still counts. At
    // rest the buttons show at 0.35, half hovered at 0.675, and fully hovered or armed at 1.
    p.setOpacity(p.opacity() * (isBusy ? 1.0 : 0.35 + 0.65 * std::max(hover, isArmed)));
    if (b.reveal) Glyphs::paint(p, b.reveal->adjusted(6.5, 6.5, -6.5, -6.5), "magnifyingglass", Colors::q(Palette::text2),
                                Weight::semibold);
    if (b.trash) {
        if (isArmed > 0) Shape::fill(p, *b.trash, 7, Colors::q(Palette::amber, 0.14 * isArmed));
        // The symbol gives way to the question, both in the colour between.
        const QColor ink = Colors::mix(Colors::q(Palette::text2), Colors::q(Palette::amberText), isArmed);
        // Only the spinner is a hard switch. Symbol and question cross-fade, so both are drawn
        // while the amount is between 0 and 1.
        if (trashLabel(isBusy, isArmed > 0) == TrashLabel::spinner) {
            LiveMarks::spinner(p, QRectF(b.trash->center().x() - 5.5, mid - 5.5, 11, 11), Colors::q(Palette::text),
                               Spinner::lineWidthFor(11, {}));
        } else {
            if (isArmed < 1) {
                p.save();
                p.setOpacity(p.opacity() * (1 - isArmed));
                const QPointF c = b.trash->center();
                Glyphs::paint(p, QRectF(c.x() - 5.5, c.y() - 5.5, 11, 11), "trash", ink, Weight::semibold);
                p.restore();
            }
            if (isArmed > 0) {
                // At its natural width throughout, never squeezed by the widening box.
                TextStyle st = armedStyle();
                st.color = ink;
                const double w = Typeset::width(st, "Move to Trash?");
                p.save();
                p.setOpacity(p.opacity() * isArmed);
                Typeset::draw(p, QRectF(b.trash->center().x() - w / 2, b.trash->top(), w, b.trash->height()), st,
                              "Move to Trash?", Qt::AlignCenter);
                p.restore();
            }
        }
    }
    p.restore();

    TextStyle size = textStyle(12, Weight::semibold, Palette::text2, true);
    Typeset::draw(p, bytesBox, size, QString::fromStdString(Fmt::bytes(bytes)), Qt::AlignRight | Qt::AlignVCenter);
    p.restore();
}

// The closure owns copies of the path, name and size, so it does not depend on this row, which may
// be a temporary of one layout pass. The model is held by reference and has to outlive it.
void StorageItemRow::trash(AppModel& model) const {
    model.arm(key(), [&model, path = path, name = name, bytes = bytes] { model.moveToTrash(path, name, bytes); });
}

// Pass the same amount as to paint, or the trash area will not match the width drawn. The buttons
// carry the row's own key, and ArmedLook::rowArea finds the area to repaint by that key.
void StorageItemRow::addHits(std::vector<Painted::Hit>& hits, const QRectF& rect, AppModel& model,
                             double isArmed) const {
    const QString row = hoverKey();
    hits.push_back({rect, row, {}, {}});
    const Buttons b = buttons(rect, isArmed);
    if (b.reveal)
        hits.push_back({*b.reveal, row, [target = *reveal] { StorageActions::revealer()({target}); },
                        RevealText::tip()});
    if (b.trash) hits.push_back({*b.trash, row, [this_ = *this, &model] { this_.trash(model); },
                                 trashTip(armed(model))});
}

QString StorageItemRow::trashLabel(const QString& name, bool armed) {
    return armed ? "Click again to move " + name + " to the Trash" : "Move " + name + " to the Trash";
}

void StorageItemRow::speak(const Painted& to, const QRectF& rect, AppModel& model) const {
    const QString shown = QString::fromStdString(name);
    QStringList parts{shown, QString::fromStdString(StorageRules::detailLine(detail, date)),
                      QString::fromStdString(Fmt::bytes(bytes))};
    // A row without a detail would otherwise read with an empty part, as in "a.zip, , 2 GB".
    parts.removeAll(QString());
    // The armed button's own words, as the row shows them.
    if (armed(model)) parts << QStringLiteral("Move to Trash?");
    Accessible::Item item{.key = hoverKey(), .role = QAccessible::ListItem, .name = parts.join(", "),
                          .rect = rect.toAlignedRect(), .busy = busy(model)};
    // Labels and handlers are matched by position, so whatever adds an action must also add its
    // handler, in the same order.
    std::vector<std::function<void()>> run;
    const Buttons b = buttons(rect, armed(model));
    if (b.reveal && reveal) {
        item.actions << RevealText::action(shown);
        run.push_back([target = *reveal] { StorageActions::revealer()({target}); });
    }
    if (b.trash) {
        item.actions << trashLabel(shown, armed(model));
        run.push_back([this_ = *this, &model] { this_.trash(model); });
    }
    to.say(std::move(item), std::move(run));
}

ArmedLook::ArmedLook(AppModel& model, Painted* owner)
    : QObject(owner), model_(model), owner_(owner), on_(model.armed()), in_(new Anim(1, this)),
      out_(new Anim(0, this)) {
    for (Anim* a : {in_, out_})
        connect(a, &Anim::changed, this, [this] {
            if (!dirty_.isEmpty()) owner_->update(dirty_);
        });
    connect(&model, &AppModel::armedChanged, this, &ArmedLook::follow);
}

// A key that is neither arming nor letting go gets 0. The two keys differ whenever they are set,
// because follow returns early on an unchanged key, so one term at most counts. The clamps hold
// back a curve that passes its mark.
double ArmedLook::amount(const std::string& key) const {
    double v = 0;
    if (on_ == key) v += std::clamp(in_->value(), 0.0, 1.0);
    if (off_ == key) v += std::clamp(out_->value(), 0.0, 1.0);
    return std::min(v, 1.0);
}

bool ArmedLook::running() const { return in_->running() || out_->running(); }

// Turns the armed key into the row's hover key, "trash:/a/b" into "item:/a/b", and unites the
// owner's hits under it. The result is empty for another sort of key or a row the owner does not
// hold.
QRectF ArmedLook::rowArea(const std::optional<std::string>& key) const {
    QRectF r;
    if (!key || !key->starts_with("trash:")) return r;
    const QString row = "item:" + QString::fromStdString(key->substr(6));
    for (const auto& h : owner_->hits())
        if (h.key == row) r |= h.rect;
    return r;
}

// Like a hover: the key coming takes up its look where it stands.
void ArmedLook::follow() {
    const auto now = model_.armed();
    if (now == on_) return;
    // Both amounts must be read before on_ and off_ change, since amount looks the key up in them.
    // If a row is disarmed at 0.6, it fades from 0.6 to 0; armed again at 0.4, it rises from 0.4
    // to 1.
    const double back = now ? amount(*now) : 0;
    const double going = on_ ? amount(*on_) : 0;
    // The row that was still fading out is included because it loses its place in off_ below and
    // drops to 0 at once.
    QRectF dirty = rowArea(on_) | rowArea(off_);
    off_ = on_;
    on_ = now;
    dirty |= rowArea(on_);
    dirty_ = dirty.toAlignedRect().adjusted(-1, -1, 1, 1);
    const Curve curve = Curve::of(Motion::snappy());
    // A key none of this panel's rows holds, or a still picture, moves nothing.
    if (Env::rendering() || dirty.isEmpty()) {
        out_->jump(0);
        in_->jump(1);
    } else {
        if (off_) out_->run(going, 0, curve);
        else out_->jump(0);
        if (on_) in_->run(back, 1, curve);
        else in_->jump(1);
    }
    if (!dirty_.isEmpty()) owner_->update(dirty_);
}

}  // namespace kestrova
