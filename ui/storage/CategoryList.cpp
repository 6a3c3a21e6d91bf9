/*
 * Paints the list of storage categories, with sections that fold open under their rows, on a
 * single surface instead of one widget a row. layout() walks the list from top to bottom and
 * serves several ends: with a painter it draws, with a hit list it collects what can be clicked,
 * and with neither it only measures, returning the height each time. Every step must therefore
 * advance y by the same amount whether or not it paints. set() stores a report, prepares the
 * rolling figures that painting relies on and starts the opening animations, whose progress feeds
 * both the drawing and the heights.
 */
#include "ui/design/RevealText.h"
#include "ui/storage/CategoryList.h"

#include "app/AppModel.h"
#include "core/FS.h"
#include "core/Fmt.h"
#include "core/Motion.h"
#include "ui/design/Anim.h"
#include "ui/design/Colors.h"
#include "ui/design/Curve.h"
#include "ui/design/Env.h"
#include "ui/design/Glyphs.h"
#include "ui/design/Icons.h"
#include "ui/design/Indicators.h"
#include "ui/design/Labels.h"
#include "ui/design/LiveMarks.h"
#include "ui/design/Rolling.h"
#include "ui/design/Shape.h"
#include "ui/design/Surface.h"
#include "ui/design/Tooltip.h"
#include "ui/design/Typeset.h"
#include "ui/design/Words.h"
#include "ui/storage/StorageItemRow.h"
#include "ui/storage/StorageRules.h"

#include <QPainter>

#include <algorithm>

namespace kestrova {

namespace {

// itemLeading equals textLeft below, 16 + 30 + 12 = 58, so the contents of an open section line up
// with the category's title.
constexpr double pad = 16, itemLeading = 58;

QString q(const std::string& s) { return QString::fromStdString(s); }
QString q(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<int>(s.size())); }

TextStyle titleStyle() { return textStyle(13.5, Weight::semibold, Palette::text); }
TextStyle noteStyle() { return textStyle(11.5, Weight::regular, Palette::text3); }
// With maxLines at 0 the text wraps over as many lines as it needs, so openSection() measures its
// height first. The header sets the limit back to one line.
TextStyle unreadableStyle() {
    TextStyle s = textStyle(12, Weight::regular, Palette::text2);
    s.maxLines = 0;
    return s;
}

// Shared by the drawn tag, the measuring of its width and the spoken name, so the three cannot
// drift apart.
const QString partlyTag = "Partly measured";

// A row's note: what the category holds, then what of it lies on another disk.
QString rowNote(const StorageCategory& c) {
    const std::string elsewhere = StorageRules::elsewhereNote(c);
    return q(StorageKinds::blurb(c.kind)) + (elsewhere.empty() ? QString() : " " + q(elsewhere));
}

// A category's row read as one: its title and size first, then the tag and
// the line under the title that the row shows too.
QString categoryName(const StorageCategory& c) {
    QStringList parts{q(StorageKinds::title(c.kind)), q(Fmt::bytes(c.bytes))};
    if (c.unreadable >= 1) parts << partlyTag;
    parts << rowNote(c);
    return parts.join(", ");
}

// A row's note wraps rather than being cut, its lines evenly long.
TextStyle wrappedNoteStyle() {
    TextStyle s = noteStyle();
    s.maxLines = 0;
    s.balanced = true;
    return s;
}

// Where a row's title and note start, and how wide the note may be.
constexpr double textLeft = pad + 30 + 12;
// Takes off, from the right, the margin, chevron, figure, gap and bar, then 22 of free space, and
// at last the left part. At a width of 600 the note gets 294 and ends at 352, while the bar starts
// at 374.
double noteWidth(double width) { return width - pad - 14 - 74 - 12 - 110 - 12 - 10 - textLeft; }

// A row is as tall as its note's lines need: rowHeight with one line, a
// line more for each further one.
double rowHeightFor(double width, const QString& note) {
    // Wraps the note with the same style and width that titleAndNote() draws it with; otherwise
    // the row's height would not fit its text. The floor of zero keeps an empty note from making
    // the row lower than rowHeight.
    const auto lines = Typeset::lines(wrappedNoteStyle(), note, noteWidth(width)).size();
    return CategoryList::rowHeight +
           double(std::max<qsizetype>(lines - 1, 0)) * Typeset::lineHeight(noteStyle());
}

// Title over its note, centred on the row `h` tall; a rolling note keeps to one line.
void titleAndNote(QPainter& p, double x, double y, double w, double h, const QString& title,
                  const QString& note, const std::optional<int>& unreadable = {},
                  RollingText* rolling = nullptr) {
    const double h1 = Typeset::lineHeight(titleStyle());
    const double h2 =
        rolling ? Typeset::lineHeight(noteStyle()) : Typeset::size(wrappedNoteStyle(), note, w).height();
    // Centres title, a gap of 2 and note as one block. With a title 18 high and a note of 14 in a
    // row of 60, the block is 34 high and starts 13 below the row's top.
    const double top = y + (h - (h1 + 2 + h2)) / 2;
    const auto row = CategoryList::titleRow(w, title, unreadable && *unreadable >= 1);
    Typeset::draw(p, QRectF(x, top, row.titleWidth + 1, h1), titleStyle(), title);
    if (row.tagLeft)
        Tag::paint(p, QRectF(x + *row.tagLeft, top + (h1 - Tag::tagHeight) / 2, Tag::tagWidth(partlyTag, "lock.fill"),
                             Tag::tagHeight),
                   partlyTag, "lock.fill", Colors::q(Palette::amberText), Colors::q(Palette::amber, 0.12));
    // When a rolling text is given, it supplies the words and `note` is not drawn, so its owner
    // must keep it set to the same sentence.
    if (rolling) rolling->paint(p, QRectF(x, top + h1 + 2, w, h2), noteStyle());
    else
        Typeset::draw(p, QRectF(x, top + h1 + 2, w, h2), wrappedNoteStyle(), note,
                      Qt::AlignLeft | Qt::AlignTop);
}

// Used both for the rolling text that set() feeds and for the spoken name in measuringRow(), so
// both say the same.
QString filesNote(std::int64_t files) {
    return q(StorageRules::filesSoFar(files)) + " files so far. The rest of the disk fills in as Kestrova gets to it.";
}

}  // namespace

CategoryList::CategoryList(AppModel& model, std::function<void(StorageKind)> toggle, QWidget* parent)
    : Painted(parent), model_(model), toggle_(std::move(toggle)), filesText_(new RollingText(this)) {
    info_ = new InfoTip(
        "Sizes are what the files take on disk, with hard links counted once. Click a row to see its biggest "
        "folders and files.",
        TipEdge::bottom, this);
    armed_ = new ArmedLook(model, this);
    // The item rows are handed the model each time they are painted, so a repaint is enough when
    // the trashing state changes. The overload is named because QWidget::update has several.
    connect(&model, &AppModel::trashingChanged, this, qOverload<>(&QWidget::update));
}

void CategoryList::set(const StorageReport& report, std::int64_t system, std::int64_t swap,
                       const std::set<StorageKind>& open) {
    report_ = report;
    trash_.clear();
    system_ = system;
    swap_ = swap;
    // Counts roll to their new figures; a count that stays starts nothing.
    for (const auto& c : report.categories) {
        // A reference into the map, so the pointer made below is stored at once. layout() uses
        // bytesText() without a null check, which holds because every category of the report
        // passes through here first.
        RollingText*& text = bytesText_[c.kind];
        if (!text) text = new RollingText(this);
        text->set(q(Fmt::bytes(c.bytes)), Curve::of(Motion::smooth()));
    }
    // Only the measuring row shows this text, and that row is there only while the report is
    // incomplete.
    if (!report.complete) filesText_->set(filesNote(report.files), Curve::of(Motion::smooth()));
    // Opening and closing move on Motion smooth, the chevron turning along.
    std::vector<std::pair<StorageKind, bool>> changes;
    // Both differences need the old set, so they are collected before open_ is replaced. Going
    // from {A, B} to {B, C} closes A, opens C and leaves B alone.
    for (const StorageKind kind : open_)
        if (!open.contains(kind)) changes.emplace_back(kind, false);
    for (const StorageKind kind : open)
        if (!open_.contains(kind)) changes.emplace_back(kind, true);
    open_ = open;
    // The list as first given, and a picture, stand open at once.
    if (given_ && !Env::rendering())
        for (const auto& [kind, opens] : changes) animateOpening(kind, opens);
    given_ = true;
    refresh();
}

// The first animation of a kind starts from the opposite end, 0 when opening and 1 when closing.
// It is then kept, so a later toggle sends the same one to its new target.
void CategoryList::animateOpening(StorageKind kind, bool open) {
    Anim*& a = opening_[kind];
    if (!a) {
        a = new Anim(open ? 0 : 1, this);
        connect(a, &Anim::changed, this, &Painted::refresh);
    }
    a->to(open ? 1 : 0, Curve::of(Motion::smooth()));
}

double CategoryList::openness(StorageKind kind) const {
    // A kind that has never been animated is simply open or closed by open_. Otherwise the
    // animation decides, clamped because shownSection() uses the value as a share of height and as
    // opacity.
    const auto it = opening_.find(kind);
    if (it == opening_.end()) return open_.contains(kind) ? 1 : 0;
    return std::clamp(it->second->value(), 0.0, 1.0);
}

RollingText* CategoryList::bytesText(StorageKind kind) const {
    // Gives null for a kind that has not been in any report passed to set().
    const auto it = bytesText_.find(kind);
    return it == bytesText_.end() ? nullptr : it->second;
}

double CategoryList::shownSection(QPainter* p, double y, double width, const StorageCategory& c,
                                  std::vector<Hit>* hits) const {
    const double t = openness(c.kind);
    if (t <= 0) return 0;
    if (t >= 1) return openSection(p, y, width, c, hits);
    // Part way, the section is measured in full and then drawn moved up, so that its lower edge
    // slides out from under the row. With a full height of 200 and an openness of 0.25, it is
    // drawn from y - 150 and clipped to the 50 below y, at a quarter of the opacity.
    const double full = openSection(nullptr, y, width, c, nullptr);
    const double shown = full * t;
    if (p) {
        p->save();
        p->setClipRect(QRectF(0, y, width, shown), Qt::IntersectClip);
        p->setOpacity(p->opacity() * t);
        // No hits are passed on while the section moves, so its items can be clicked only once it
        // stands fully open.
        openSection(p, y - (full - shown), width, c, nullptr);
        p->restore();
    }
    return shown;
}

void CategoryList::resizeEvent(QResizeEvent*) {
    // layout() starts the header note from the same sum, title width + 8 + 18 + 16, so a change to
    // the button's place or size must be made there too.
    const double x = pad + Typeset::width(titleStyle(), "Where it goes") + 8;
    info_->setGeometry(static_cast<int>(x), static_cast<int>((headerHeight - 18) / 2), 18, 18);
}

CategoryList::TitleRow CategoryList::titleRow(double width, const QString& title, bool partly) {
    // A title that is too long gives way to the tag, never the other way round. With 300 in width
    // and a tag of 110, the title may take 183: one of 100 puts the tag at 107, one of 250 is cut
    // to 183 and the tag ends exactly at 300. The inner max keeps the clamp's upper bound from
    // going below zero in a very narrow row.
    const double natural = Typeset::width(titleStyle(), title);
    if (!partly) return {std::clamp(natural, 0.0, std::max(width, 0.0)), std::nullopt};
    const double room = width - 7 - Tag::tagWidth(partlyTag, "lock.fill");
    const double tw = std::clamp(natural, 0.0, std::max(room, 0.0));
    return {tw, tw + 7};
}

// The swap is not part of the scale, though its row draws its bar against it.
std::int64_t CategoryList::largest() const { return StorageRules::listLargest(report_, system_); }

std::optional<std::string> CategoryList::link(StorageKind kind) {
    // A folder this machine does not have (/Applications on Linux) would open
    // somewhere else, so it gets no link; a link to a folder is one.
    if (auto folder = StorageKinds::folder(kind); folder && StorageActions::folderExists()(*folder))
        return FS::tilde(*folder);
    return std::nullopt;
}

std::optional<double> CategoryList::rowTop(StorageKind kind) const {
    // Repeats the steps of layout() without drawing, with sections counted at the height they have
    // at this moment. A change to the heights in one must be made in the other. A kind that is not
    // in the report has no top.
    double y = headerHeight;
    for (const auto& c : report_.categories) {
        if (c.kind == kind) return y;
        y += rowHeightFor(width(), rowNote(c));
        y += shownSection(nullptr, y, width(), c, nullptr);
    }
    return std::nullopt;
}

double CategoryList::layout(QPainter* p, double width, std::vector<Hit>* hits) const {
    // The panel lies behind everything, so its height must be known before the first row is drawn.
    // The inner call has no painter and so does not come back to this line.
    if (p) Surface::paintPanel(*p, QRectF(0, 0, width, layout(nullptr, width, nullptr)));
    const std::int64_t scale = largest();
    // A home that cannot be read leaves only the applications, and a
    // folder in it that cannot be read leaves out what it holds: say why.
    // A mount in it that did not answer is left out: say which.
    const QString folders = q(Words::unreadableFolders(report_.unreadableFolders, FS::home()));
    const QString silent = q(Words::leftOut(report_.leftOut, FS::home()));
    // An unreadable home counts at once, the other gaps only when measuring is done; until then
    // the note says that the list is filling in. If there are both unreadable folders and places
    // left out, the header shows only the folders.
    const bool locked = report_.homeUnreadable || (report_.complete && !(folders + silent).isEmpty());
    const QString note = report_.homeUnreadable ? QString::fromUtf8(Words::homeUnreadable)
                         : !report_.complete    ? QStringLiteral("Filling in as Kestrova measures")
                         : !folders.isEmpty()   ? folders
                                                : silent;
    if (p) {
        Typeset::draw(*p, QRectF(pad, 0, width - 2 * pad, headerHeight), titleStyle(), "Where it goes");
        if (!note.isEmpty()) {
            // Right of the title and its info button, a long place cut in its middle.
            const double left = pad + Typeset::width(titleStyle(), "Where it goes") + 8 + 18 + 16;
            TextStyle style = locked ? unreadableStyle() : noteStyle();
            // The header has a fixed height, so the unlimited lines of unreadableStyle() are cut
            // to one here.
            style.maxLines = 1;
            style.elide = Elide::middle;
            Typeset::draw(*p, QRectF(left, 0, std::max(0.0, width - pad - left), headerHeight), style, note,
                          Qt::AlignRight | Qt::AlignVCenter);
        }
    }
    say({.key = "header", .role = QAccessible::Heading, .name = "Where it goes", .rect = QRect(0, 0, int(width), int(headerHeight))});
    if (!note.isEmpty()) say({.key = locked ? "unreadable" : "filling", .name = note});
    double y = headerHeight;
    for (const auto& c : report_.categories) {
        // The same key goes to hoverAmount() and to the hit, which ties the wash to the area under
        // the pointer.
        const QString key = "category:" + q(StorageKinds::rawValue(c.kind));
        const bool open = open_.contains(c.kind);
        const QString blurb = rowNote(c);
        const double h = rowHeightFor(width, blurb);
        const QRectF head(0, y, width, h);
        // Rows outside the area to repaint are skipped, but their height still counts further
        // down.
        if (p && exposes(head)) {
            Surface::paintHairline(*p, head, Qt::AlignTop);
            const double wash = open ? 1 : hoverAmount(key);
            if (wash > 0) p->fillRect(head, QColor::fromRgbF(1, 1, 1, float(0.03 * wash)));
            const QColor tint = Colors::q(StorageKinds::color(c.kind));
            IconTile::paint(*p, QRectF(pad, y + (h - 30) / 2, 30, 30), q(StorageKinds::symbol(c.kind)), tint);
            titleAndNote(*p, textLeft, y, noteWidth(width), h, q(StorageKinds::title(c.kind)), blurb,
                         c.unreadable);
            const double barX = width - pad - 14 - 74 - 12 - 110;
            SizeBar::paint(*p, QRectF(barX, y + h / 2 - 2.5, 110, 5), static_cast<double>(c.bytes),
                           static_cast<double>(scale), tint, 4);
            bytesText(c.kind)->paint(*p, QRectF(width - pad - 14 - 74, y, 74, h),
                                     textStyle(13, Weight::semibold, Palette::text, true),
                                     Qt::AlignRight | Qt::AlignVCenter);
            const QRectF chevron(width - pad - 14, y + h / 2 - 5, 14, 10);
            p->save();
            // Moving the origin to the chevron's centre makes it turn in place, from pointing
            // right when closed to pointing down when open.
            p->translate(chevron.center());
            p->rotate(90 * openness(c.kind));
            Glyphs::paint(*p, QRectF(-5, -5, 10, 10), "chevron.right", Colors::q(Palette::text3), Weight::bold);
            p->restore();
        }
        if (hits) {
            // The handler holds its own copies of the callback and the kind. A reference to `c`
            // would point into report_, which the next set() replaces.
            hits->push_back({head, key, [toggle = toggle_, kind = c.kind] { toggle(kind); }, {}});
            Accessible::Item row{.key = key,
                                 .role = QAccessible::Button,
                                 .name = categoryName(c),
                                 .hint = open ? "Hides its biggest items" : "Shows its biggest items",
                                 .rect = head.toAlignedRect(),
                                 .expandable = true,
                                 .expanded = open,
                                 .actions = {QAccessibleActionInterface::pressAction()}};
            say(row, {[toggle = toggle_, kind = c.kind] { toggle(kind); }});
        }
        y += h;
        y += shownSection(p, y, width, c, hits);
    }

    if (report_.complete) {
        fixedRow(p, y, width, "gearshape.2", Colors::hex(0xB4B8C0), "System data", system_,
                 q(StorageRules::systemNote(report_)), hits);
    } else {
        measuringRow(p, y, width);
        // measuringRow() gets y by value, so the step is taken here; fixedRow() gets it by
        // reference and moves it itself.
        y += rowHeight;
    }
    if (swap_ >= 1) {
        fixedRow(p, y, width, "memorychip", Colors::q(Palette::orange), q(StorageRules::swapTitle(report_)),
                 swap_, QString(StorageRules::swapNote), hits);
    }
    return y;
}

double CategoryList::openSection(QPainter* p, double y, double width, const StorageCategory& c,
                                 std::vector<Hit>* hits) const {
    const double top = y;
    // The section's dark ground is filled piece by piece, each piece exactly as high as its step
    // of y. Overlapping pieces would show as darker stripes, since the fill is translucent.
    if (c.unreadable >= 1) {
        const QString note = q(StorageRules::unreadableNote(c.unreadable, c.unreadableOurs));
        const double textX = itemLeading + 11 + 10;
        const double textW = std::max(40.0, width - textX - pad);
        const double h = Typeset::size(unreadableStyle(), note, textW).height();
        if (p) {
            p->fillRect(QRectF(0, y, width, h + 20), QColor(0, 0, 0, 31));
            Glyphs::paint(*p, QRectF(itemLeading, y + 10 + (h - 11) / 2, 11, 11), "lock.fill",
                          Colors::q(Palette::amberText), Weight::bold);
            Typeset::draw(*p, QRectF(textX, y + 10, textW, h), unreadableStyle(), note, Qt::AlignLeft | Qt::AlignTop);
        }
        say({.key = "unreadable:" + q(StorageKinds::rawValue(c.kind)), .name = note,
             .rect = QRectF(0, y, width, h + 20).toAlignedRect()});
        y += h + 20;
    }
    // Takes the first item as the largest, so the bars rely on the items coming biggest first. The
    // floor of 1 keeps the scale above zero when that item has no bytes.
    const std::int64_t itemLargest = c.items.empty() ? 1 : std::max<std::int64_t>(c.items.front().bytes, 1);
    for (const auto& item : c.items) {
        StorageItemRow row;
        row.name = item.name;
        row.detail = item.detail;
        row.path = item.path;
        row.reveal = item.revealPath();
        row.bytes = item.bytes;
        row.largest = itemLargest;
        row.color = Colors::q(StorageKinds::color(c.kind));
        row.canTrash = trash_.canTrash(c.kind, item.path, model_.trashOff().has_value());
        row.symbol = item.isFolder ? QString("folder") : q(FileKinds::symbol(FileKinds::of(item.name)));
        row.showsBar = true;
        const QRectF r(0, y, width, StorageItemRow::height);
        if (p && exposes(r)) {
            p->fillRect(r, QColor(0, 0, 0, 31));
            row.paint(*p, r, model_, hoverAmount(row.hoverKey()), armed_->amount(row.key()));
        }
        if (hits) row.addHits(*hits, r, model_, armed_->amount(row.key()));
        row.speak(*this, r, model_);
        y += StorageItemRow::height;
    }
    if (auto folder = link(c.kind)) {
        const QRectF r(0, y, width, linkHeight);
        const QString text = RevealText::openFolder(q(*folder));
        const TextStyle st = textStyle(12, Weight::medium, Palette::text2);
        const double w = 10.5 + 6 + Typeset::width(st, text);
        // Only the icon and the words can be clicked, not the whole strip: a text 120 wide gives a
        // target of 136.5.
        const QRectF label(itemLeading, y, w, linkHeight);
        const QString key = "link:" + q(StorageKinds::rawValue(c.kind));
        if (p) {
            p->fillRect(r, QColor(0, 0, 0, 31));
            const TextStyle shown = st.with(Colors::mix(st.color, Colors::q(Palette::text), hoverAmount(key)));
            Glyphs::paint(*p, QRectF(itemLeading, y + linkHeight / 2 - 5.25, 10.5, 10.5), "arrow.up.forward.app",
                          shown.color, Weight::semibold);
            Typeset::draw(*p, QRectF(itemLeading + 16.5, y, w, linkHeight), shown, text);
        }
        if (hits) {
            // The label shows the folder as link() shortened it, while opening it needs the full
            // path, so that is asked for separately.
            auto full = StorageKinds::folder(c.kind);
            hits->push_back({label, key, [full = full.value_or(std::string())] { StorageActions::folderOpener()(full); },
                             {}});
            say({.key = key, .role = QAccessible::Link, .name = text, .rect = label.toAlignedRect(),
                 .actions = {QAccessibleActionInterface::pressAction()}},
                {[full = full.value_or(std::string())] { StorageActions::folderOpener()(full); }});
        }
        y += linkHeight;
    }
    // Closes each section with a strip of 6, which is also all the height a section without note,
    // items and link has.
    if (p) p->fillRect(QRectF(0, y, width, 6), QColor(0, 0, 0, 31));
    y += 6;
    return y - top;
}

void CategoryList::fixedRow(QPainter* p, double& y, double width, const QString& symbol, const QColor& tint,
                            const QString& title, std::int64_t bytes, const QString& note,
                            std::vector<Hit>* hits) const {
    // Its height follows the note just as a category row's does, and y moves on by it even when
    // nothing is painted.
    const double h = rowHeightFor(width, note);
    const QRectF row(0, y, width, h);
    if (p && exposes(row)) {
        Surface::paintHairline(*p, row, Qt::AlignTop);
        IconTile::paint(*p, QRectF(pad, y + (h - 30) / 2, 30, 30), symbol, tint);
        titleAndNote(*p, textLeft, y, noteWidth(width), h, title, note);
        QColor fill = tint;
        fill.setAlphaF(0.7);
        SizeBar::paint(*p, QRectF(width - pad - 14 - 74 - 12 - 110, y + h / 2 - 2.5, 110, 5),
                       static_cast<double>(bytes), static_cast<double>(largest()), fill, 4);
        Typeset::draw(*p, QRectF(width - pad - 14 - 74, y, 74, h),
                      textStyle(13, Weight::semibold, Palette::text2, true), q(Fmt::bytes(bytes)),
                      Qt::AlignRight | Qt::AlignVCenter);
    }
    // The hit has no action, so a click does nothing; it carries the note along with the row's
    // area.
    if (hits) hits->push_back({row, "fixed:" + title, {}, note});
    say({.key = "fixed:" + title, .name = title + ", " + q(Fmt::bytes(bytes)) + ", " + note, .rect = row.toAlignedRect()});
    y += h;
}

// Always rowHeight tall, since its rolling note stays on one line. The row is announced in every
// pass and drawn only when there is a painter.
void CategoryList::measuringRow(QPainter* p, double y, double width) const {
    const QString note = filesNote(report_.files);
    say({.key = "measuring", .name = "Still measuring, " + note,
         .rect = QRectF(0, y, width, rowHeight).toAlignedRect(), .busy = true});
    if (!p) return;
    const QRectF row(0, y, width, rowHeight);
    Surface::paintHairline(*p, row, Qt::AlignTop);
    const QRectF square(pad, y + 13, 30, 30);
    Shape::fill(*p, square, 8.4, Colors::q(Palette::amber, 0.12));
    LiveMarks::spinner(*p, QRectF(square.center().x() - 7, square.center().y() - 7, 14, 14),
                       Colors::q(Palette::amber), Spinner::lineWidthFor(14, {}));
    titleAndNote(*p, textLeft, y, noteWidth(width), rowHeight, "Still measuring", note, {}, filesText_);
    // The two placeholders stand where other rows have their bar and figure: the first at the same
    // left edge and width, the second ending at the same right edge.
    LiveMarks::skeleton(*p, QRectF(width - pad - 14 - 74 - 12 - 110, y + 25.5, 110, 5), 2.5);
    LiveMarks::skeleton(*p, QRectF(width - pad - 14 - 60, y + 23, 60, 10), 5);
}

}  // namespace kestrova
