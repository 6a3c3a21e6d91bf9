/*
 * Paints and runs two panels over a storage report: the biggest files, with chips that filter them
 * by kind, and the apps. Both show a short list that a link lengthens. In each, one layout
 * function draws when given a painter, records click areas when given a list for them, and returns
 * the panel's height. A new filter or length first records the old picture, then changes the state
 * and starts an animation, during which layout blends the old height and rows into the new ones. A
 * new report ends such a change at once.
 */
#include "ui/design/RevealText.h"
#include "ui/storage/StoragePanels.h"

#include "app/AppModel.h"
#include "core/Fmt.h"
#include "core/Motion.h"
#include "ui/design/Anim.h"
#include "ui/design/Curve.h"
#include "ui/design/Env.h"
#include "ui/design/Colors.h"
#include "ui/design/Glyphs.h"
#include "ui/design/Icons.h"
#include "ui/design/Indicators.h"
#include "ui/design/LiveMarks.h"
#include "ui/design/Shape.h"
#include "ui/design/Surface.h"
#include "ui/design/Tooltip.h"
#include "ui/design/Typeset.h"
#include "ui/storage/StorageItemRow.h"
#include "ui/storage/StorageRules.h"
#include "ui/window/PressScale.h"

#include <QPainter>

namespace kestrova {

namespace {

constexpr double pad = 16, titleHeight = 46, moreHeight = 38;

QString q(const std::string& s) { return QString::fromStdString(s); }
QString q(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<int>(s.size())); }
TextStyle panelTitle() { return textStyle(13.5, Weight::semibold, Palette::text); }
TextStyle quiet() { return textStyle(12.5, Weight::regular, Palette::text3); }

// Returns without a painter, so layout can call it on passes that only measure or collect hits.
void more(QPainter* p, double y, double width, const std::string& text, double hover) {
    if (!p) return;
    const TextStyle st = textStyle(12, Weight::semibold,
                                   Colors::mix(Colors::q(Palette::amber), Colors::q(Palette::amberText), hover));
    Typeset::draw(*p, QRectF(pad, y, width - 2 * pad, moreHeight), st, q(text));
}

// Covers just the width of the words, so the rest of the line does not react. The font has to
// match the one in more, or the area and the text drift apart.
QRectF moreRect(double y, const std::string& text) {
    return QRectF(pad, y, Typeset::width(textStyle(12, Weight::semibold, Palette::amber), q(text)), moreHeight);
}

}  // namespace

// ---- Biggest files

BigFilesPanel::BigFilesPanel(AppModel& model, const Clock& clock, QWidget* parent)
    : Painted(parent), model_(model), clock_(clock), look_(new Anim(1, this)), press_(new Anim(1, this)),
      change_(new Anim(1, this)) {
    // The chips change alone; the rows below them move on their own clock.
    connect(look_, &Anim::changed, this, [this] { update(chipsArea().toAlignedRect().adjusted(-1, -1, 1, 1)); });
    // Each step measures the panel afresh and asks for new geometry once the height is half a
    // point or more off. The repaint runs from the top of the list to the lowest of the new, old
    // and present bottoms, so a shrinking list leaves no remains behind.
    connect(change_, &Anim::changed, this, [this] {
        const double now = layout(nullptr, width(), nullptr);
        if (std::abs(now - height()) >= 0.5) updateGeometry();
        const double bottom = std::max({now, before_.height, static_cast<double>(height())});
        update(QRectF(0, before_.listTop, width(), bottom - before_.listTop).toAlignedRect().adjusted(-1, -1, 1, 1));
    });
    // Repaints just the chip being pressed or released; its neighbours do not change with it.
    connect(press_, &Anim::changed, this, [this] {
        for (const auto& h : hits())
            if (h.key == pressed_) update(h.rect.toAlignedRect().adjusted(-1, -1, 1, 1));
    });
    info_ = new InfoTip(
        "Single files and packages such as a photo library or a virtual machine, anywhere in your home folder. "
        "Those in your own folders can go to the Trash from here.",
        TipEdge::bottom, this);
    armed_ = new ArmedLook(model, this);
    // Rows ask the model whether they are busy while they are painted, so a repaint is enough to
    // show a move starting or ending.
    connect(&model, &AppModel::trashingChanged, this, qOverload<>(&QWidget::update));
}

void BigFilesPanel::resizeEvent(QResizeEvent*) {
    // The tip sits 8 points after the title's last letter and is centred in the title line: (46 -
    // 18) / 2 puts its top at 14.
    info_->setGeometry(static_cast<int>(pad + Typeset::width(panelTitle(), "Biggest files") + 8),
                       static_cast<int>((titleHeight - 18) / 2), 18, 18);
}

void BigFilesPanel::setReport(const StorageReport& report) {
    // A new report stands at once; the rows of the old one are gone.
    change_->jump(1);
    report_ = report;
    // Has to be emptied before refresh, because rowFor asks it about each file of the new report.
    trash_.clear();
    refresh();
}
void BigFilesPanel::setFilter(std::optional<FileKind> filter) {
    if (filter == filter_) return;
    // Taken before filter_ changes, since before reads the list and the height through the filter
    // in force.
    const Before was = before();
    // The chosen look moves from the old chip to the new one.
    was_ = filter_;
    filter_ = filter;
    if (Env::rendering()) look_->jump(1);
    else look_->run(0, 1, Curve::of(Motion::snappy()));
    animateChange(was);
    refresh();
}

// Records what is on screen now: the files, the height, and each row's top as the last hits have
// it. Called in the middle of a change, it picks up the places and height of that moment, so the
// next change starts from there without a jump.
BigFilesPanel::Before BigFilesPanel::before() const {
    Before b;
    b.files = shown();
    b.height = layout(nullptr, width(), nullptr);
    // Must agree with where layout starts its rows: 8 points under the last line of chips, or
    // right under the title when there are none.
    b.listTop = showsChips() ? chipsArea().bottom() + 8 : titleHeight;
    for (const auto& h : hits())
        if (h.key.startsWith("item:")) {
            const std::string path = h.key.mid(5).toStdString();
            // A row and its buttons share one key, so the topmost area wins. A row at 100 has its
            // buttons at 108, and 100 is kept.
            const auto it = b.tops.find(path);
            b.tops[path] = it == b.tops.end() ? h.rect.top() : std::min(it->second, h.rect.top());
        }
    return b;
}

// After a new filter or showing more or fewer, rows that stay move to their
// new places, the others fade out and in, and the panel's height follows, all
// on Motion smooth; the same rows start
// nothing, and a picture shows the new list at once.
void BigFilesPanel::animateChange(const Before& was) {
    const auto now = shown();
    // Compares paths in order. Giving both ends also compares the lengths, so a list that merely
    // grew counts as changed.
    const bool same = std::equal(now.begin(), now.end(), was.files.begin(), was.files.end(),
                                 [](const BigFile& a, const BigFile& b) { return a.path == b.path; });
    if (Env::rendering() || same) {
        change_->jump(1);
        return;
    }
    // Interrupted, the list moves on from the picture it shows.
    before_ = was;
    // before_ has to be set by now, as layout reads it whenever change_ is running.
    change_->run(0, 1, Curve::of(Motion::smooth()));
}

double BigFilesPanel::changing() const { return std::clamp(change_->value(), 0.0, 1.0); }

// Takes the first hit with the row's key, which is the whole row because addHits pushes it ahead
// of the buttons. A file that is not in the current list gives nothing.
std::optional<QRectF> BigFilesPanel::rowRect(const std::string& path) const {
    const QString key = "item:" + q(path);
    for (const auto& h : hits())
        if (h.key == key) return h.rect;
    return std::nullopt;
}

QString BigFilesPanel::chipKey(std::optional<FileKind> kind) {
    return "chip:" + (kind ? q(FileKinds::title(*kind)) : QString("All"));
}

// A quarter of the way from All to another chip, the new one is at 0.25, All at 0.75 and the rest
// at 0. When the old and the new choice are the same, that chip stays at 1 whatever the animation
// does.
double BigFilesPanel::chipOn(std::optional<FileKind> kind) const {
    const double t = std::clamp(look_->value(), 0.0, 1.0);
    if (kind == filter_) return kind == was_ ? 1 : t;
    return kind == was_ ? 1 - t : 0;
}

double BigFilesPanel::chipScale(std::optional<FileKind> kind) const {
    return chipKey(kind) == pressed_ ? press_->value() : 1;
}

// A release counts only for the chip pressed last. pressed_ is kept after the release, because
// chipScale needs it while the chip grows back to full size.
void BigFilesPanel::pressChanged(const QString& key, bool down) {
    if (!key.startsWith("chip:")) return;
    if (down) pressed_ = key;
    else if (key != pressed_) return;
    press_->to(down ? PressScale::pressed : 1, Curves::pressScale());
}

// Unites the chips' hits, which may run over several lines. It is empty when there are no chips.
QRectF BigFilesPanel::chipsArea() const {
    QRectF r;
    for (const auto& h : hits())
        if (h.key.startsWith("chip:")) r |= h.rect;
    return r;
}
void BigFilesPanel::setAll(bool all) {
    if (all == all_) return;
    // As with the filter, the old picture has to be taken before all_ changes the list.
    const Before was = before();
    all_ = all;
    animateChange(was);
    refresh();
}

std::vector<BigFile> BigFilesPanel::shown() const {
    auto files = StorageRules::filtered(report_.biggest, filter_);
    // Relies on shownCount not exceeding the size it is given; resize would otherwise fill up with
    // blank files.
    files.resize(StorageRules::shownCount(files.size(), 8, 40, all_));
    return files;
}

// Counts the files the filter lets through, not the whole report, so the link can come and go with
// the chosen chip. Eight or fewer need no link.
std::optional<std::string> BigFilesPanel::moreText() const {
    const auto count = StorageRules::filtered(report_.biggest, filter_).size();
    if (count < 9) return std::nullopt;
    return StorageRules::moreText(count, 8, 40, all_);
}

// With a single kind, its chip and All would give the same list, so chips need at least two.
bool BigFilesPanel::showsChips() const { return StorageRules::kinds(report_.biggest).size() >= 2; }

// The category gives the colour and helps decide whether the Trash is offered, while the kind
// gives the symbol. The row is a fresh value holding copies, so callers may let it go after use.
StorageItemRow BigFilesPanel::rowFor(const BigFile& f, std::int64_t largest, Date now) const {
    StorageItemRow row;
    row.name = f.name;
    row.detail = StorageRules::bigFileFolder(report_, f);
    row.path = f.path;
    row.reveal = f.path;
    row.bytes = f.bytes;
    row.largest = largest;
    row.color = Colors::q(StorageKinds::color(f.category));
    row.canTrash = trash_.canTrash(f.category, f.path, model_.trashOff().has_value());
    row.symbol = q(FileKinds::symbol(f.kind));
    row.date = StorageRules::fileDate(f, now);
    row.showsBar = false;
    row.leading = 16;
    return row;
}

double BigFilesPanel::layout(QPainter* p, double width, std::vector<Hit>* hits) const {
    if (p) {
        // The background needs the final height before anything else is drawn, so layout calls
        // itself once without a painter. That inner pass skips this branch and goes no deeper.
        Surface::paintPanel(*p, QRectF(0, 0, width, layout(nullptr, width, nullptr)));
        Typeset::draw(*p, QRectF(pad, 0, width - 2 * pad, titleHeight), panelTitle(), "Biggest files");
    }
    say({.key = "title", .role = QAccessible::Heading, .name = "Biggest files"});
    double y = titleHeight;
    if (showsChips()) {
        std::vector<std::optional<FileKind>> chips{std::nullopt};
        for (FileKind k : StorageRules::kinds(report_.biggest)) chips.emplace_back(k);
        double x = pad, top = y;
        for (const auto& kind : chips) {
            const QString text = kind ? q(FileKinds::title(*kind)) : QString("All");
            const bool on = filter_ == kind;
            const double look = chipOn(kind);
            const TextStyle st = textStyle(11.5, Weight::semibold,
                                           Colors::mix(Colors::q(Palette::text2), Colors::q(Palette::onAmber), look));
            const double w = Typeset::width(st, text) + 20;
            if (x > pad && x + w > width - pad) {
                x = pad;
                top += 24 + 6;
            }
            const QRectF r(x, top, w, 24);
            if (p) {
                p->save();
                // Pressed, the chip shrinks about its centre.
                const double s = chipScale(kind);
                p->translate(r.center());
                p->scale(s, s);
                p->translate(-r.center());
                Shape::fill(*p, r, 12, Colors::mix(QColor(255, 255, 255, 15), Colors::q(Palette::amber), look));
                Typeset::draw(*p, r, st, text, Qt::AlignCenter);
                p->restore();
            }
            // The click area is the chip at full size, whatever the pressed scale, so it does not
            // shrink away from the pointer. The cast is there because layout is const while the
            // click, which comes later, changes the panel.
            if (hits)
                hits->push_back({r, chipKey(kind),
                                 [self = const_cast<BigFilesPanel*>(this), kind] { self->setFilter(kind); }, {}});
            // The filter chips are one choice: page tabs, the chosen one selected.
            say({.key = chipKey(kind), .role = QAccessible::PageTab, .name = text, .rect = r.toAlignedRect(),
                 .selectable = true, .selected = on, .actions = {QAccessibleActionInterface::pressAction()}},
                {[self = const_cast<BigFilesPanel*>(this), kind] { self->setFilter(kind); }});
            x += w + 6;
        }
        y = top + 24 + 8;
    }
    const auto files = shown();
    // Mid-change, the rows and what follows them stand between the two lists.
    // Places follow the curve as it runs (a spring may pass its mark);
    // opacities stay within 0..1.
    const bool moving = change_->running();
    const double t = moving ? change_->value() : 1, shown01 = changing();
    const double listTop = y;
    // An empty list takes one line of 44 for its message. Eight rows from 46 end at 366; the
    // link's 38 and 6 of padding settle the height at 410.
    const double rowsEnd = y + (files.empty() ? 44 : 0) + static_cast<double>(files.size()) * StorageItemRow::height;
    const double settled = rowsEnd + (moreText() ? moreHeight : 0) + 6;
    const double shownHeight = moving ? before_.height + (settled - before_.height) * t : settled;
    // What follows the rows rides on the panel's moving bottom edge.
    const double shift = shownHeight - settled;
    if (p && moving) {
        // Cuts the rows off at the moving bottom edge, so they do not run under the link while the
        // panel is still shorter than its list. The height is held at 0 or more for a very short
        // panel.
        p->save();
        p->setClipRect(QRectF(0, listTop, width, std::max(0.0, rowsEnd + shift - listTop)), Qt::IntersectClip);
    }
    if (files.empty()) {
        if (p)
            Typeset::draw(*p, QRectF(pad, y, width - 2 * pad, 44), quiet(),
                          q(StorageRules::noBigFiles(report_.complete)));
        say({.key = "none", .name = q(StorageRules::noBigFiles(report_.complete))});
        y += 44;
    }
    // Read from the first file of the filtered list, so it counts on the report being ordered
    // biggest first. It is at least 1, also for an empty list.
    const std::int64_t largest =
        [&] {
            const auto all = StorageRules::filtered(report_.biggest, filter_);
            return all.empty() ? std::int64_t{1} : std::max<std::int64_t>(all.front().bytes, 1);
        }();
    // Read once, so the dates in one pass are all judged against the same moment.
    const Date now = clock_.now();
    for (const auto& f : files) {
        const StorageItemRow row = rowFor(f, largest, now);
        double top = y, look = 1;
        if (moving) {
            // A file new to the list fades in at its final place, while one that stays travels
            // there. From 200 to 120, a quarter of the way along it stands at 180.
            const auto was = before_.tops.find(f.path);
            if (was == before_.tops.end()) look = shown01;
            else top = was->second + (y - was->second) * t;
        }
        const QRectF r(0, top, width, StorageItemRow::height);
        // Rows outside the area being repainted are skipped, but their hits and spoken entries are
        // still made below, since those have to cover the whole list.
        if (p && exposes(r)) {
            p->save();
            p->setOpacity(p->opacity() * look);
            row.paint(*p, r, model_, hoverAmount(row.hoverKey()), armed_->amount(row.key()));
            p->restore();
        }
        if (hits) row.addHits(*hits, r, model_, armed_->amount(row.key()));
        row.speak(*this, r, model_);
        y += StorageItemRow::height;
    }
    // These rows are only painted. They get no hits and no spoken entry, so a file on its way out
    // cannot be clicked.
    if (p && moving) {
        // The rows the new list leaves out fade where they stood.
        for (const auto& f : before_.files) {
            if (std::any_of(files.begin(), files.end(), [&](const BigFile& n) { return n.path == f.path; })) continue;
            const auto was = before_.tops.find(f.path);
            if (was == before_.tops.end()) continue;
            const StorageItemRow row = rowFor(f, 1, now);
            p->save();
            p->setOpacity(p->opacity() * (1 - shown01));
            row.paint(*p, QRectF(0, was->second, width, StorageItemRow::height), model_, 0, armed_->amount(row.key()));
            p->restore();
        }
    }
    // The clip has to go before the link is drawn, because the link lies just below the clipped
    // area.
    if (p && moving) p->restore();
    y += shift;
    if (auto text = moreText()) {
        more(p, y, width, *text, hoverAmount("more"));
        if (hits)
            hits->push_back({moreRect(y, *text), "more",
                             [self = const_cast<BigFilesPanel*>(this)] { self->setAll(!self->all()); }, {}});
        say({.key = "more", .role = QAccessible::Button, .name = q(*text), .rect = moreRect(y, *text).toAlignedRect(),
             .actions = {QAccessibleActionInterface::pressAction()}},
            {[self = const_cast<BigFilesPanel*>(this)] { self->setAll(!self->all()); }});
        y += moreHeight;
    }
    // With nothing moving, shift is 0 and this comes to the settled height.
    return moving ? shownHeight : y + 6;
}

// ---- Apps

AppsPanel::AppsPanel(const Clock& clock, QWidget* parent)
    : Painted(parent), clock_(clock), change_(new Anim(1, this)) {
    // Only the rows past the first ones and what follows them move.
    connect(change_, &Anim::changed, this, [this] {
        // The rows common to both lengths do not move, so the repaint starts below them. Between 7
        // rows and more, that is 46 + 7 * 44 = 354.
        const double now = layout(nullptr, width(), nullptr);
        if (std::abs(now - height()) >= 0.5) updateGeometry();
        const double top = titleHeight + 44.0 * static_cast<double>(std::min(beforeCount_, shownCount()));
        const double bottom = std::max({now, beforeHeight_, static_cast<double>(height())});
        update(QRectF(0, top, width(), bottom - top).toAlignedRect().adjusted(-1, -1, 1, 1));
    });
    info_ = new InfoTip(
        "Each app with what it keeps in your home. Apps you have not opened for months are worth a look; "
        "the software manager that installed an app removes it.",
        TipEdge::bottom, this);
}

void AppsPanel::resizeEvent(QResizeEvent*) {
    info_->setGeometry(static_cast<int>(pad + Typeset::width(panelTitle(), "Apps") + 8),
                       static_cast<int>((titleHeight - 18) / 2), 18, 18);
}

void AppsPanel::setReport(const StorageReport& report) {
    change_->jump(1);
    report_ = report;
    // Comes after report_ is replaced, because it walks the rows the new report shows.
    askForIcons();
    refresh();
}

// Asks just for the apps in view, which is why setAll calls it again once more rows show. An app
// without a bundle ID is asked for with an empty one.
void AppsPanel::askForIcons() const {
    for (std::size_t i = 0; i < shownCount(); ++i)
        AppIcons::request(q(report_.apps[i].path), q(report_.apps[i].bundleID.value_or(std::string())));
}

// Showing more or fewer grows or shrinks the list on Motion smooth: the first
// rows keep their place, the others fade in or out and the height and the
// link below follow; a still picture shows the new length at once.
void AppsPanel::setAll(bool all) {
    if (all == all_) return;
    // Height and count are taken before all_ changes. In the middle of a change, layout gives the
    // height of that moment, so turning back continues from there.
    beforeHeight_ = layout(nullptr, width(), nullptr);
    beforeCount_ = shownCount();
    all_ = all;
    askForIcons();
    // When the number of rows stays the same there is nothing to grow or shrink, so the change is
    // finished on the spot.
    if (Env::rendering() || shownCount() == beforeCount_) change_->jump(1);
    else change_->run(0, 1, Curve::of(Motion::smooth()));
    refresh();
}

double AppsPanel::changing() const { return std::clamp(change_->value(), 0.0, 1.0); }

std::size_t AppsPanel::shownCount() const { return StorageRules::shownCount(report_.apps.size(), 7, 30, all_); }

std::optional<std::string> AppsPanel::moreText() const {
    if (report_.apps.size() <= 7) return std::nullopt;
    return StorageRules::moreText(report_.apps.size(), 7, 30, all_);
}

// Works in the same passes as the big files' layout but needs no record of old places: the rows
// are a run from the start of the report, 44 high each, so the index alone gives a row's place and
// tells whether it stays.
double AppsPanel::layout(QPainter* p, double width, std::vector<Hit>* hits) const {
    if (p) {
        Surface::paintPanel(*p, QRectF(0, 0, width, layout(nullptr, width, nullptr)));
        Typeset::draw(*p, QRectF(pad, 0, width - 2 * pad, titleHeight), panelTitle(), "Apps");
        if (!report_.apps.empty())
            Typeset::draw(*p, QRectF(pad, 0, width - 2 * pad, titleHeight),
                          textStyle(11.5, Weight::regular, Palette::text3),
                          QString::number(report_.apps.size()) + " apps", Qt::AlignRight | Qt::AlignVCenter);
    }
    say({.key = "title", .role = QAccessible::Heading,
         .name = report_.apps.empty() ? QString("Apps") : "Apps, " + QString::number(report_.apps.size()) + " apps"});
    double y = titleHeight;
    if (report_.apps.empty()) {
        // An empty list means either that measuring goes on or that it ended with nothing. The
        // report's complete flag tells them apart, for the words, the busy state and the spinner.
        say({.key = "none", .name = report_.complete ? "No apps measured." : "Measuring apps\u2026",
             .busy = !report_.complete});
        if (p) {
            double x = pad;
            if (!report_.complete) {
                LiveMarks::spinner(*p, QRectF(x, y + 16.5, 11, 11), Colors::q(Palette::amber),
                                   Spinner::lineWidthFor(11, {}));
                x += 11 + 8;
            }
            Typeset::draw(*p, QRectF(x, y, width - pad - x, 44), quiet(),
                          report_.complete ? "No apps measured." : "Measuring apps\u2026");
        }
        y += 44;
    }
    const double largest = static_cast<double>(StorageRules::appsLargest(report_));
    const Date now = clock_.now();
    const bool moving = change_->running();
    const double t = moving ? change_->value() : 1, shown01 = changing();
    const std::size_t count = shownCount();
    const double listTop = y, rowsEnd = y + 44.0 * static_cast<double>(count);
    const double settled = rowsEnd + (moreText() ? moreHeight : 0) + 6;
    const double shownHeight = moving ? beforeHeight_ + (settled - beforeHeight_) * t : settled;
    // What follows the rows rides on the panel's moving bottom edge.
    const double shift = shownHeight - settled;
    if (p && moving) {
        p->save();
        p->setClipRect(QRectF(0, listTop, width, std::max(0.0, rowsEnd + shift - listTop)), Qt::IntersectClip);
    }
    for (std::size_t i = 0; i < count; ++i) {
        const AppSize& app = report_.apps[i];
        const QRectF r(0, y, width, 44);
        const QString key = "app:" + q(app.path);
        const QRectF size(width - pad - 70, y, 70, 44);
        // paintRow works out the same two boxes for itself. Change both together, or the click
        // areas will no longer lie over what is drawn.
        const QRectF revealBox(size.left() - 10 - 24, y + 10, 24, 24);
        if (p && exposes(r)) {
            p->save();
            // On a growing list, the rows past the old count fade in where they will stay.
            if (moving && i >= beforeCount_) p->setOpacity(p->opacity() * shown01);
            paintRow(*p, app, r, largest, now);
            p->restore();
        }
        QStringList spoken{q(app.name)};
        if (const auto usage = StorageRules::usage(app, now)) spoken << q(*usage);
        spoken << q(Fmt::bytes(app.total()));
        say({.key = key, .role = QAccessible::ListItem, .name = spoken.join(", "),
             .hint = q("The app " + Fmt::bytes(app.appBytes) + ", its data " + Fmt::bytes(app.dataBytes)),
             .rect = r.toAlignedRect(), .actions = {RevealText::action(q(app.name))}},
            {[path = app.path] { StorageActions::revealer()({path}); }});
        if (hits) {
            hits->push_back({r, key, {}, {}});
            hits->push_back({revealBox, key, [path = app.path] { StorageActions::revealer()({path}); },
                             RevealText::tip()});
            // Pointing at the size shows how it splits into app and data. Sharing the row's key
            // ties this area to the row's hover.
            hits->push_back({size, key, {},
                             q("The app " + Fmt::bytes(app.appBytes) + ", its data " + Fmt::bytes(app.dataBytes)),
                             TipEdge::leading});
        }
        y += 44;
    }
    if (p && moving) {
        // The rows a shorter list leaves out fade where they stood.
        for (std::size_t i = count; i < std::min(beforeCount_, report_.apps.size()); ++i) {
            const QRectF r(0, listTop + 44.0 * static_cast<double>(i), width, 44);
            if (!exposes(r)) continue;
            p->save();
            p->setOpacity(p->opacity() * (1 - shown01));
            paintRow(*p, report_.apps[i], r, largest, now);
            p->restore();
        }
        p->restore();
    }
    y += shift;
    if (auto text = moreText()) {
        more(p, y, width, *text, hoverAmount("more"));
        if (hits)
            hits->push_back({moreRect(y, *text), "more",
                             [self = const_cast<AppsPanel*>(this)] { self->setAll(!self->all()); }, {}});
        say({.key = "more", .role = QAccessible::Button, .name = q(*text), .rect = moreRect(y, *text).toAlignedRect(),
             .actions = {QAccessibleActionInterface::pressAction()}},
            {[self = const_cast<AppsPanel*>(this)] { self->setAll(!self->all()); }});
        y += moreHeight;
    }
    return moving ? shownHeight : y + 6;
}

// Used for rows that stand in the list and for those fading out of it. It takes its position from
// r alone, so the caller decides where the row goes.
void AppsPanel::paintRow(QPainter& painter, const AppSize& app, const QRectF& r, double largest, Date now) const {
    QPainter* p = &painter;
    const double y = r.top(), width = r.width();
    const QString key = "app:" + q(app.path);
    const double rowHover = hoverAmount(key);
    const QRectF size(width - pad - 70, y, 70, 44);
    const QRectF revealBox(size.left() - 10 - 24, y + 10, 24, 24);
    if (rowHover > 0) p->fillRect(r, QColor::fromRgbF(1, 1, 1, float(0.03 * rowHover)));
    AppIcons::icon(q(app.path), q(app.bundleID.value_or(std::string()))).paint(p, QRect(static_cast<int>(pad), static_cast<int>(y + 9), 26, 26));
    const double tx = pad + 26 + 10;
    // The name ends 8 points before the reveal button; a narrow panel gives 0 rather than a
    // negative width.
    const double tw = std::max(0.0, revealBox.left() - 8 - tx);
    const TextStyle nameStyle = textStyle(12.5, Weight::semibold, Palette::text);
    const auto usage = StorageRules::usage(app, now);
    if (usage) {
        const TextStyle us =
            textStyle(11, Weight::regular, StorageRules::stale(app, now) ? Palette::amberText : Palette::text4);
        const double h1 = Typeset::lineHeight(nameStyle), h2 = Typeset::lineHeight(us);
        const double top = y + (44 - h1 - 1 - h2) / 2;
        Typeset::draw(*p, QRectF(tx, top, tw, h1), nameStyle, q(app.name));
        Typeset::draw(*p, QRectF(tx, top + h1 + 1, tw, h2), us, q(*usage));
    } else {
        Typeset::draw(*p, QRectF(tx, y, tw, 44), nameStyle, q(app.name));
    }
    p->save();
    p->setOpacity(0.35 + 0.65 * rowHover);
    Glyphs::paint(*p, revealBox.adjusted(6.5, 6.5, -6.5, -6.5), "magnifyingglass", Colors::q(Palette::text2),
                  Weight::semibold);
    p->restore();
    const TextStyle total = textStyle(12, Weight::semibold, Palette::text2, true);
    const double h1 = Typeset::lineHeight(total);
    // Centres the total, a gap of 3 and the 3-point bar as one block. With a text line of 15, the
    // block is 21 high and starts 11.5 below the row's top.
    const double top = y + (44 - h1 - 3 - 3) / 2;
    Typeset::draw(*p, QRectF(size.left(), top, 70, h1), total, q(Fmt::bytes(app.total())),
                  Qt::AlignRight | Qt::AlignVCenter);
    const QRectF track(size.right() - 64, top + h1 + 3, 64, 3);
    Shape::fill(*p, track, 1.5, Colors::hex(0x2A2C33));
    const double a = StorageRules::fill(static_cast<double>(app.appBytes), largest, 64, 0);
    // The data part starts where the app part ends and gets at most what is left of the 64 points,
    // so the bar cannot overrun its track. After an app part of 50, a data part of 20 is cut to
    // 14.
    const double d = std::min(StorageRules::fill(static_cast<double>(app.dataBytes), largest, 64, 0), 64 - a);
    if (a > 0) Shape::fill(*p, QRectF(track.left(), track.top(), a, 3), 1.5, Colors::hex(0x8B8FF8));
    if (d > 0) Shape::fill(*p, QRectF(track.left() + a, track.top(), d, 3), 1.5, Colors::q(Palette::amber));
}

}  // namespace kestrova
