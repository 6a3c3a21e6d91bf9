#include "ui/design/Icons.h"

#include "core/DesktopCatalogue.h"
#include "core/FS.h"
#include "platform/DesktopEntries.h"
#include "platform/Folder.h"
#include "platform/IconTheme.h"
#include "platform/InstalledApps.h"
#include "platform/SmallFile.h"
#include "ui/design/Colors.h"
#include "ui/design/DevicePixels.h"
#include "ui/design/Glyphs.h"
#include "ui/design/Shape.h"
#include "ui/design/SpringBox.h"

#include <QApplication>
#include <QBuffer>
#include <QFileInfo>
#include <QCache>
#include <QHash>
#include <QEvent>
#include <QImageReader>
#include <QMimeDatabase>
#include <QPainter>
#include <QSvgRenderer>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

namespace kestrova {

namespace {
QSize squareHint(double size) { return {int(std::ceil(size)), int(std::ceil(size))}; }

QRectF centredSquare(const QRect& r, double size) {
    QPointF c = QRectF(r).center();  // QRect::center() rounds down on even sides
    return QRectF(c.x() - size / 2, c.y() - size / 2, size, size);
}

bool exists(const QString& path) { return FS::exists(path.toStdString()); }

// Pixels per point the painter draws at, in half steps.
double tileRatio(const QPainter& p) {
    const double scale = std::sqrt(std::abs(p.deviceTransform().determinant()));
    return std::clamp(std::ceil(std::max(scale, 1.0) * 2) / 2, 1.0, 8.0);
}
}  // namespace

Glyph::Glyph(const QString& name, double size, QColor color, Weight weight, QWidget* parent)
    : QWidget(parent), name_(name), size_(size), color_(color), weight_(weight) {
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void Glyph::setName(const QString& name) {
    name_ = name;
    update();
}

void Glyph::setColor(const QColor& color) {
    color_ = color;
    update();
}

QSize Glyph::sizeHint() const { return squareHint(size_); }

void Glyph::paintEvent(QPaintEvent*) {
    QPainter p(this);
    Glyphs::paint(p, centredSquare(rect(), size_), name_, color_, weight_);
}

IconTile::IconTile(const QString& symbol, QColor tint, double size, std::optional<double> glyph,
                   std::optional<double> radius, QWidget* parent)
    : QWidget(parent), symbol_(symbol), tint_(tint), size_(size), glyph_(glyph), radius_(radius) {
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

double IconTile::glyphSize() const { return glyph_.value_or(0.53 * size_); }
double IconTile::radius() const { return radius_.value_or(0.28 * size_); }
QSize IconTile::sizeHint() const { return squareHint(size_); }

void IconTile::paint(QPainter& p, const QRectF& rect, const QString& symbol, const QColor& tint,
                     std::optional<double> glyph, std::optional<double> radius) {
    const double size = std::min(rect.width(), rect.height());
    if (size <= 0) return;
    const double r = radius.value_or(0.28 * size);
    const double g = glyph.value_or(0.53 * size);
    // Lists show many tiles: each is drawn once per look into a cached
    // image, so a frame costs one image draw per tile instead of a
    // translucent path fill.
    const double dpr = tileRatio(p);
    static QCache<QString, QImage> cache(300);
    const QString key = QStringLiteral("%1|%2|%3|%4|%5|%6")
                            .arg(symbol)
                            .arg(tint.rgba(), 0, 16)
                            .arg(size)
                            .arg(g)
                            .arg(r)
                            .arg(dpr);
    QImage* image = cache.object(key);
    if (!image) {
        const int px = std::max(1, int(std::ceil(size * dpr)));
        image = new QImage(px, px, QImage::Format_ARGB32_Premultiplied);
        image->fill(Qt::transparent);
        {
            QPainter q(image);
            q.setRenderHint(QPainter::Antialiasing);
            q.scale(dpr, dpr);
            const QRectF tile(0, 0, size, size);
            Shape::fill(q, tile, r, Colors::withAlpha(tint, tint.alphaF() * 0.16));
            Glyphs::paint(q, QRectF(tile.center() - QPointF(g / 2, g / 2), QSizeF(g, g)), symbol, tint,
                          Weight::medium);
        }
        image->setDevicePixelRatio(dpr);
        cache.insert(key, image);
    }
    const QPointF at = rect.center() - QPointF(size / 2, size / 2);
    DevicePixels::drawPart(p, *image, at, image->rect());
}

void IconTile::paintEvent(QPaintEvent*) {
    QPainter p(this);
    paint(p, centredSquare(rect(), size_), symbol_, tint_, glyph_, radius_);
}

namespace AppIcons {

namespace {

QIcon drawnGeneric() {
    QPixmap pm(128, 128);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    QRectF r(8, 8, 112, 112);
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    g.setColorAt(0, Colors::hex(0x3A3D46));
    g.setColorAt(1, Colors::hex(0x26282E));
    Shape::fill(p, r, 26, g);
    Shape::strokeInside(p, r, 26, 2, Colors::withAlpha(Qt::white, 0.12));
    Glyphs::paint(p, r.adjusted(24, 24, -24, -24), QStringLiteral("app"), Colors::q(Palette::text2),
                  Weight::medium);
    return QIcon(pm);
}

// Every picture file is any path someone chose: only a regular file of a
// picture's size is read (a FIFO would never answer, a link to /dev/zero
// never end), and the whole search, from the entry or bundle to the decoded
// picture, runs on a thread of its own, so a file on a stalled mount cannot
// freeze the window either.
constexpr std::size_t kPictureCap = 4 << 20;
constexpr int kVectorSide = 256;    // a drawing is rendered this big, well past any icon's size on screen
constexpr int kLargestSide = 2048;  // a bitmap past this is no icon
// The theme's size looked for: sharp at the largest icon on a double-density screen.
constexpr int kThemeSide = 128;
// A paint that asks for pictures not seen before waits this long at most,
// once for all of them, so pictures on a local disk show in the first paint.
constexpr auto kPaintWait = std::chrono::milliseconds(100);

QImage decodedPicture(const std::string& path) {
    const auto bytes = SmallFile::read(path, kPictureCap);
    if (!bytes) return {};
    const QByteArray data = QByteArray::fromStdString(*bytes);
    const QString name = QString::fromStdString(path);
    if (name.endsWith(QStringLiteral(".svg"), Qt::CaseInsensitive) ||
        name.endsWith(QStringLiteral(".svgz"), Qt::CaseInsensitive)) {
        QSvgRenderer drawing(data);
        if (!drawing.isValid()) return {};
        QSizeF size = drawing.defaultSize();
        if (size.isEmpty()) size = QSizeF(1, 1);
        size.scale(kVectorSide, kVectorSide, Qt::KeepAspectRatio);
        QImage image(size.toSize().expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter p(&image);
        drawing.render(&p);
        return image;
    }
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QSize size = reader.size();
    if (!size.isValid() || size.width() > kLargestSide || size.height() > kLargestSide) return {};
    // A theme's largest picture is kept no bigger than a drawing is rendered.
    if (size.width() > kVectorSide || size.height() > kVectorSide)
        reader.setScaledSize(size.scaled(kVectorSide, kVectorSide, Qt::KeepAspectRatio));
    return reader.read();
}

// Where the toolkit is told to look for icons (the platform's folders, or
// what the offscreen set-up named): read on the interface thread, kept
// while it stays the same so each theme's index is read and its folders
// listed once.
std::shared_ptr<const IconTheme> iconTheme() {
    IconTheme::Places places;
    for (const QString& folder : QIcon::themeSearchPaths())
        if (!folder.startsWith(u':')) places.themeFolders.push_back(folder.toStdString());
    for (const QString& folder : QIcon::fallbackSearchPaths())
        if (!folder.startsWith(u':')) places.looseFolders.push_back(folder.toStdString());
    if (std::find(places.looseFolders.begin(), places.looseFolders.end(), "/usr/share/pixmaps") ==
        places.looseFolders.end())
        places.looseFolders.emplace_back("/usr/share/pixmaps");
    for (const QString& name : {QIcon::themeName(), QIcon::fallbackThemeName()})
        if (!name.isEmpty()) places.themes.push_back(name.toStdString());
    static std::shared_ptr<const IconTheme> kept;
    if (!kept || kept->places() != places) kept = std::make_shared<const IconTheme>(std::move(places));
    return kept;
}

// The rest of this namespace's helpers run on the picture thread.

QImage themed(const IconTheme& theme, const QString& name) {
    const std::string file = theme.find(name.toStdString(), kThemeSide);
    return file.empty() ? QImage() : decodedPicture(file);
}

// A bundle's own picture, one named like the app or AppIcon first. Listed
// through our own reader, which leaves the folder's access time alone.
QImage bundlePicture(const QString& path) {
    const QString res = path + QStringLiteral("/Contents/Resources/");
    QStringList pics;
    for (const std::string& name : sortedNames(res.toStdString())) {
        const QString file = QString::fromStdString(name);
        if (file.endsWith(QStringLiteral(".png"), Qt::CaseInsensitive) ||
            file.endsWith(QStringLiteral(".svg"), Qt::CaseInsensitive))
            pics << file;
    }
    QString stem = QFileInfo(path).completeBaseName();
    std::stable_sort(pics.begin(), pics.end(), [&](const QString& a, const QString& b) {
        auto rank = [&](const QString& f) {
            return f.startsWith(stem, Qt::CaseInsensitive) || f.startsWith("AppIcon") ? 0 : 1;
        };
        return rank(a) < rank(b);
    });
    for (const auto& f : pics)
        if (QImage image = decodedPicture((res + f).toStdString()); !image.isNull()) return image;
    return {};
}

bool isDesktopEntry(const QString& path) { return path.endsWith(QStringLiteral(".desktop")); }

// An entry's Icon= from the icon theme, else as a file when it is a path.
QImage entryIconPicture(const std::string& icon, const IconTheme& theme) {
    if (icon.empty()) return {};
    const QString name = QString::fromStdString(icon);
    if (!QFileInfo(name).isAbsolute()) return themed(theme, name);
    if (QImage image = themed(theme, QFileInfo(name).completeBaseName()); !image.isNull()) return image;
    return decodedPicture(icon);
}

QImage desktopEntryPicture(const QString& path, const IconTheme& theme) {
    const auto text = SmallFile::read(path.toStdString(), DesktopEntries::kFileCap);
    const auto entry = text ? DesktopEntries::parse(*text, "") : std::nullopt;
    return entry ? entryIconPicture(entry->icon, theme) : QImage();
}

// A file's kind by its name alone: reading the file to tell would move its
// access time, and the file would look used today. A program whose name
// tells no kind is an executable.
QMimeType kindByName(const QFileInfo& info) {
    const QMimeDatabase kinds;
    const QMimeType kind = kinds.mimeTypeForFile(info, QMimeDatabase::MatchExtension);
    if (kind.isDefault() && info.isFile() && info.isExecutable())
        return kinds.mimeTypeForName(QStringLiteral("application/x-executable"));
    return kind;
}

// The picture for the application at `path`: its bundle's, its entry's (an
// entry file, or the catalogue's entry `entryId` that names the program or
// folder there), the theme's under its own name, else (a program file) the
// one of its kind of file. None: the generic icon.
QImage appPicture(const QString& path, const QString& entryId, const IconTheme& theme,
                  const DesktopEntries* catalogue) {
    const QFileInfo info(path);
    QImage image = bundlePicture(path);
    if (image.isNull() && isDesktopEntry(path)) image = desktopEntryPicture(path, theme);
    if (image.isNull() && !isDesktopEntry(path) && !entryId.isEmpty() && catalogue)
        if (const DesktopEntry* entry = InstalledApps::entryOf(*catalogue, entryId.toStdString()))
            image = entryIconPicture(entry->icon, theme);
    if (image.isNull()) image = themed(theme, info.completeBaseName().toLower());
    // A bundle is a folder, and an entry is text: neither's kind says anything.
    if (image.isNull() && !isDesktopEntry(path) && !info.isDir()) {
        const QMimeType kind = kindByName(info);
        for (const QString& name : {kind.iconName(), kind.genericIconName()})
            if (image.isNull() && !name.isEmpty()) image = themed(theme, name);
    }
    return image;
}

// One application's picture being found; `announced` and `waitedFor` are
// the interface thread's own.
struct PictureLoad {
    std::mutex mutex;
    std::condition_variable landed;
    bool done = false;
    QImage image;
    bool announced = false;
    bool waitedFor = false;  // by a paint, which no later paint does again
};

QHash<QString, std::shared_ptr<PictureLoad>>& pictureLoads() {
    static QHash<QString, std::shared_ptr<PictureLoad>> loads;
    return loads;
}

bool isDone(PictureLoad& load) {
    std::lock_guard lock(load.mutex);
    return load.done;
}

// Loads still running are looked at again after growing pauses; once one
// has landed every window repaints, and its icons ask for the picture anew.
void watchLoads(int pauseMs = 20) {
    static bool watching = false;
    if (watching || !QCoreApplication::instance()) return;
    watching = true;
    QTimer::singleShot(pauseMs, QCoreApplication::instance(), [pauseMs] {
        watching = false;
        bool landed = false, running = false;
        for (const auto& load : std::as_const(pictureLoads())) {
            if (!isDone(*load))
                running = true;
            else if (!std::exchange(load->announced, true))
                landed = true;
        }
        if (landed)
            for (QWidget* w : QApplication::topLevelWidgets()) w->update();
        if (running) watchLoads(landed ? 20 : std::min(pauseMs * 2, 2000));
    });
}

std::function<QImage(const QString&)>& searchInstead() {
    static std::function<QImage(const QString&)> search;
    return search;
}
std::shared_ptr<const DesktopEntries>& catalogueInstead() {
    static std::shared_ptr<const DesktopEntries> catalogue;
    return catalogue;
}
std::chrono::milliseconds paintWait = kPaintWait;
int waits = 0;
bool waitedThisTurn = false;

QHash<QString, QIcon>& keptIcons() {
    static QHash<QString, QIcon> kept;
    return kept;
}

// Searches still running as the process ends would decode through the
// toolkit's statics while they are destroyed: the way out waits a moment.
struct Searches {
    std::mutex mutex;
    std::condition_variable ended;
    int running = 0;
};
Searches& searches() {
    // Never destroyed: a search touches it as its last step.
    static auto* all = new Searches;
    return *all;
}
constexpr auto kExitWait = std::chrono::seconds(2);

void waitForSearches() {
    auto& all = searches();
    std::unique_lock lock(all.mutex);
    all.ended.wait_for(lock, kExitWait, [&] { return all.running == 0; });
}

// The decoders' statics are made here, before the wait is hooked to the
// exit, so the wait runs before they go.
void hookExitWait() {
    static const bool hooked = [] {
        QImageReader::supportedImageFormats();
        QMimeDatabase().mimeTypeForName(QStringLiteral("inode/directory"));
        QSvgRenderer drawing(QByteArrayLiteral("<svg xmlns='http://www.w3.org/2000/svg' width='1' height='1'/>"));
        QImage image(1, 1, QImage::Format_ARGB32_Premultiplied);
        QPainter p(&image);
        drawing.render(&p);
        std::atexit(waitForSearches);
        qAddPostRoutine(waitForSearches);
        return true;
    }();
    (void)hooked;
}

// The search for the application's picture, started unless it is under way.
std::shared_ptr<PictureLoad> startLoad(const QString& path, const QString& entry) {
    auto& load = pictureLoads()[path];
    if (!load) {
        hookExitWait();
        load = std::make_shared<PictureLoad>();
        {
            std::lock_guard lock(searches().mutex);
            ++searches().running;
        }
        std::thread([load, path, entry, theme = iconTheme(), search = searchInstead(),
                     catalogue = catalogueInstead()] {
            QImage image;
            if (search)
                image = search(path);
            else
                image = appPicture(path, entry, *theme, (catalogue ? catalogue : DesktopCatalogue::live()).get());
            {
                std::lock_guard lock(load->mutex);
                load->image = std::move(image);
                load->done = true;
                load->landed.notify_all();
            }
            auto& all = searches();
            std::lock_guard lock(all.mutex);
            --all.running;
            all.ended.notify_all();
        }).detach();
        watchLoads();
    }
    return load;
}

// A paint waits once, a while at most, for every picture still being looked
// for that no paint has waited for: its rows asked for them when they were
// set, so they have been read side by side meanwhile. The next turn of the
// event loop may wait again, for pictures asked for since.
void waitOnceThisTurn() {
    if (waitedThisTurn) return;
    std::vector<std::shared_ptr<PictureLoad>> running;
    for (const auto& load : std::as_const(pictureLoads()))
        if (!std::exchange(load->waitedFor, true) && !isDone(*load)) running.push_back(load);
    if (running.empty()) return;
    ++waits;
    waitedThisTurn = true;
    if (auto* app = QCoreApplication::instance()) QTimer::singleShot(0, app, [] { waitedThisTurn = false; });
    const auto deadline = std::chrono::steady_clock::now() + paintWait;
    for (const auto& load : running) {
        std::unique_lock lock(load->mutex);
        load->landed.wait_until(lock, deadline, [&] { return load->done; });
    }
}

}  // namespace

QIcon icon(const QString& path, const QString& entry) {
    auto& kept = keptIcons();
    if (auto it = kept.constFind(path); it != kept.constEnd()) return *it;
    static const QIcon generic = drawnGeneric();
    const auto load = startLoad(path, entry);
    waitOnceThisTurn();
    QImage image;
    {
        // Until the picture is found, the generic icon stands in and is not kept.
        std::lock_guard lock(load->mutex);
        if (!load->done) return generic;
        image = load->image;
    }
    pictureLoads().remove(path);
    const QIcon found = image.isNull() ? generic : QIcon(QPixmap::fromImage(image));
    kept.insert(path, found);
    return found;
}

void request(const QString& path, const QString& entry) {
    if (!keptIcons().contains(path)) startLoad(path, entry);
}

bool settled() {
    const auto& loads = pictureLoads();
    return std::all_of(loads.begin(), loads.end(), [](const auto& load) { return isDone(*load); });
}

bool settle(std::chrono::milliseconds bound) {
    const auto deadline = std::chrono::steady_clock::now() + bound;
    bool all = true;
    for (const auto& load : std::as_const(pictureLoads())) {
        std::unique_lock lock(load->mutex);
        all &= load->landed.wait_until(lock, deadline, [&] { return load->done; });
    }
    return all;
}

void searchWith(std::function<QImage(const QString& path)> search) { searchInstead() = std::move(search); }
void lookUpAppsIn(std::shared_ptr<const DesktopEntries> catalogue) { catalogueInstead() = std::move(catalogue); }
std::chrono::milliseconds setPaintWait(std::chrono::milliseconds bound) {
    return std::exchange(paintWait, bound);
}
int paintWaits() { return waits; }

}  // namespace AppIcons

ItemIcon::ItemIcon(const QString& symbol, QColor tint, std::optional<QString> appPath, double size,
                   QWidget* parent)
    : QWidget(parent), symbol_(symbol), tint_(tint), appPath_(std::move(appPath)), size_(size) {
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    if (showsAppIcon()) AppIcons::request(*appPath_);
}

ItemIcon::~ItemIcon() { delete overhang_.data(); }

bool ItemIcon::showsAppIcon() const { return appPath_ && exists(*appPath_); }

QSize ItemIcon::sizeHint() const { return squareHint(size_); }

namespace {
// An application's picture overflows its slot by 5 % on each side (app
// icons carry their own transparent margin): it is drawn by a sibling under
// the icon, so the icon's own edge does not cut it.
class Overhang : public QWidget {
public:
    Overhang(QString path, QWidget* parent) : QWidget(parent), path_(std::move(path)) {
        SpringBox::leaveOut(this);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_TranslucentBackground);
    }

    void setPath(const QString& path) {
        if (path == path_) return;
        path_ = path;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        // An application deleted since the last paint shows nothing here: its
        // icon draws the tile now and drops this picture.
        if (!exists(path_)) return;
        QPainter p(this);
        const QRectF pic(rect());
        const double dpr = devicePixelRatioF();
        QPixmap pm = AppIcons::icon(path_).pixmap(QSize(int(std::ceil(pic.width())), int(std::ceil(pic.height()))), dpr);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawPixmap(pic, pm, QRectF(QPointF(0, 0), pm.size()));
    }

private:
    QString path_;
};
}  // namespace

void ItemIcon::set(const QString& symbol, QColor tint, std::optional<QString> appPath) {
    if (symbol == symbol_ && tint == tint_ && appPath == appPath_) return;
    symbol_ = symbol;
    tint_ = tint;
    appPath_ = std::move(appPath);
    if (showsAppIcon()) AppIcons::request(*appPath_);
    if (overhang_ && appPath_) static_cast<Overhang*>(overhang_.data())->setPath(*appPath_);
    placeOverhang();
    update();
}

namespace {
bool movesOverhang(QEvent::Type type) {
    switch (type) {
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::ParentChange: return true;
    default: return false;
    }
}
}  // namespace

bool ItemIcon::event(QEvent* e) {
    if (movesOverhang(e->type())) placeOverhang();
    return QWidget::event(e);
}

bool ItemIcon::eventFilter(QObject* watched, QEvent* e) {
    if (movesOverhang(e->type())) placeOverhang();
    return QWidget::eventFilter(watched, e);
}

void ItemIcon::placeOverhang() {
    if (!showsAppIcon() || !parentWidget()) {
        delete overhang_.data();
        return;
    }
    // The picture lies in the nearest widget around the icon that holds all
    // of it: a holder of the icon's own size would cut its overhang off.
    const QRectF slot = centredSquare(geometry(), size_);
    const double big = size_ * 1.1;
    const QRect area = QRectF(slot.center() - QPointF(big / 2, big / 2), QSizeF(big, big)).toAlignedRect();
    QWidget* host = parentWidget();
    QWidget* above = this;  // the host's child the picture lies under
    QRect at = area;
    while (!host->rect().contains(at) && !host->isWindow() && host->parentWidget()) {
        // The holder's moves move the icon within the host.
        host->installEventFilter(this);
        at.translate(host->pos());
        above = host;
        host = host->parentWidget();
    }
    if (overhang_ && overhang_->parentWidget() != host) delete overhang_.data();
    if (!overhang_) overhang_ = new Overhang(*appPath_, host);
    overhang_->setGeometry(at);
    overhang_->stackUnder(above);
    overhang_->setVisible(isVisible());
}

void ItemIcon::paintEvent(QPaintEvent*) {
    if (showsAppIcon()) return;  // the overhang draws it
    // The application went: its picture goes too, also where it reached past
    // this icon (after this paint: the picture's own paint shows nothing).
    if (overhang_) QMetaObject::invokeMethod(this, &ItemIcon::placeOverhang, Qt::QueuedConnection);
    QPainter p(this);
    IconTile::paint(p, centredSquare(rect(), size_), symbol_, tint_);
}

AppMark::AppMark(double size, QWidget* parent) : QWidget(parent), size_(size) {
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize AppMark::sizeHint() const { return squareHint(size_); }

void AppMark::paint(QPainter& p, const QRectF& rect) {
    double size = std::min(rect.width(), rect.height());
    Shape::fill(p, rect, 0.26 * size, Colors::hex(0x25272D));
    double ring = 0.575 * size, lw = 0.125 * size;
    QRectF circle(rect.center() - QPointF(ring / 2, ring / 2), QSizeF(ring, ring));
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(Colors::hex(0x33363E), lw, Qt::SolidLine, Qt::FlatCap));
    p.drawEllipse(circle);
    struct Arc {
        double from, to;
        QColor color;
    };
    const Arc arcs[] = {{0.000, 0.610, Colors::hex(0x5B606B)},
                        {0.636, 0.802, Colors::q(Palette::amber)},
                        {0.823, 0.920, Colors::q(Palette::blue)},
                        {0.940, 0.995, Colors::q(Palette::purple)}};
    for (const auto& a : arcs) {
        p.setPen(QPen(a.color, lw, Qt::SolidLine, Qt::FlatCap));
        p.drawPath(Shape::trimmedCircle(circle, a.from, a.to));
    }
    p.restore();
}

void AppMark::paintEvent(QPaintEvent*) {
    QPainter p(this);
    paint(p, centredSquare(rect(), size_));
}

}  // namespace kestrova
