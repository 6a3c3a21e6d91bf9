#include "app/Rec.h"
#include "core/Clock.h"
#include "core/Palette.h"
#include "engine/storage/StorageReport.h"
#include "tests/ui/design/DesignTestApp.h"
#include "ui/design/Colors.h"
#include "ui/design/Glyphs.h"
#include "ui/design/Icons.h"
#include "ui/design/Theme.h"
#include "ui/storage/StoragePanels.h"
#include "ui/window/HeroCard.h"

#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QRegularExpression>
#include <QSet>
#include <QSvgRenderer>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace kestrova {
namespace {

// Every symbol name the screens show, from their tables and texts.
const QStringList namesInUse{
    "custom.ghost",
    "custom.broom",
    "checkmark",
    "sparkle",
    "xmark",
    "info.circle",
    "info",
    "exclamationmark",
    "lock.fill",
    "arrow.clockwise",
    "arrow.counterclockwise",
    "slider.horizontal.3",
    "trash",
    "internaldrive",
    "memorychip",
    "gauge.with.needle",
    "bolt.fill",
    "clock",
    "bubbles.and.sparkles",
    "hammer",
    "questionmark.circle",
    "app",
    "app.dashed",
    "arrow.up.forward.app",
    "arrow.down.circle",
    "arrow.down.to.line",
    "bubble.left",
    "calendar",
    "chart.pie",
    "checkmark.circle",
    "checkmark.shield",
    "chevron.down",
    "chevron.right",
    "chevron.left.forwardslash.chevron.right",
    "powerplug",
    "clock.arrow.circlepath",
    "cpu",
    "cube",
    "display",
    "doc",
    "doc.text",
    "doc.zipper",
    "doc.richtext",
    "envelope",
    "exclamationmark.triangle.fill",
    "externaldrive",
    "film",
    "folder",
    "gearshape.2",
    "globe",
    "hourglass",
    "icloud.and.arrow.down",
    "iphone",
    "line.3.horizontal",
    "lock.shield",
    "magnifyingglass",
    "menubar.dock.rectangle",
    "minus",
    "moon.zzz",
    "mug",
    "music.note",
    "opticaldisc",
    "photo",
    "power",
    "shippingbox",
    "square.grid.2x2",
    "square.stack.3d.up",
    "terminal",
    "thermometer.medium",
    "waveform",
    "wrench.and.screwdriver",
};

// Dotted symbol names written in the sources next to a glyph call or a
// symbol field, so a name added later is checked too.
QSet<QString> namesInSources() {
    QSet<QString> out;
    const QRegularExpression context("symbol|Symbol|Glyph|glyph|IconTile|ItemIcon");
    const QRegularExpression literal("\"((?:custom\\.)?[a-z][a-z0-9]*(?:\\.[a-z0-9]+)+)\"");
    const QRegularExpression notSymbol(
        "^(com|org|io|net|us|md|notion)\\.|\\.(json|app|txt|png|svg|cpp|h|plist|desktop|lock|py|toml|yaml|gz|"
        "kts|gradle)$");
    for (const char* top : {"core", "engine", "app", "ui", "tools"}) {
        QDirIterator it(QString(KESTROVA_SOURCE_DIR) + "/" + top, {"*.h", "*.cpp"}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QString path = it.next();
            if (path.contains("/ui/design/")) continue;
            QFile f(path);
            if (!f.open(QIODevice::ReadOnly)) continue;
            for (const QString& line : QString::fromUtf8(f.readAll()).split('\n')) {
                if (!line.contains(context)) continue;
                auto m = literal.globalMatch(line);
                while (m.hasNext()) {
                    QString name = m.next().captured(1);
                    if (!name.contains(notSymbol)) out.insert(name);
                }
            }
        }
    }
    return out;
}

TEST(Glyphs, RegistryCoversEveryNameInUse) {
    test::designApp();
    QSet<QString> all(namesInUse.begin(), namesInUse.end());
    for (Tier t : {Tier::safe, Tier::rebuildable, Tier::yourCall})
        all.insert(QString::fromUtf8(TierInfo::symbol(t).data()));
    all.unite(namesInSources());
    QStringList missing;
    for (const auto& name : all)
        if (!Glyphs::has(name)) missing << name;
    missing.sort();
    EXPECT_TRUE(missing.isEmpty()) << missing.join(", ").toStdString();
}

TEST(Glyphs, ResourceIsLinkedAndEverySvgLoads) {
    test::designApp();
    EXPECT_TRUE(QFile::exists(":/glyphs/hammer.svg"));
    QStringList names = Glyphs::names();
    EXPECT_GT(names.size(), 60);
    for (const auto& name : names) {
        if (Glyphs::drawnNames().contains(name)) continue;
        QSvgRenderer svg(":/glyphs/" + name + ".svg");
        EXPECT_TRUE(svg.isValid()) << name.toStdString();
    }
}

int countPixels(const QImage& img, const std::function<bool(QRgb)>& test) {
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) n += test(img.pixel(x, y));
    return n;
}

QImage draw(const QString& name) {
    QImage img(48, 48, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::black);
    QPainter p(&img);
    Glyphs::paint(p, QRectF(0, 0, 48, 48), name, Qt::white);
    return img;
}

TEST(Glyphs, UnknownNameDrawsAVisiblePlaceholder) {
    test::designApp();
    EXPECT_FALSE(Glyphs::has("no.such.symbol"));
    auto reddish = [](QRgb c) { return qRed(c) > 120 && qGreen(c) < 110; };
    EXPECT_GT(countPixels(draw("no.such.symbol"), reddish), 100);
    QImage known = draw("hammer");
    EXPECT_EQ(countPixels(known, reddish), 0);
    EXPECT_GT(countPixels(known, [](QRgb c) { return qGray(c) > 128; }), 100);
}

TEST(Glyphs, DrawnFiguresUseTheirLineWidths) {
    EXPECT_DOUBLE_EQ(Glyphs::lineWidth("custom.ghost", 12), 1.3);
    EXPECT_DOUBLE_EQ(Glyphs::lineWidth("custom.ghost", 24), 0.085 * 24);
    EXPECT_DOUBLE_EQ(Glyphs::lineWidth("custom.broom", 24), 0.09 * 24);
    // The ghost hangs from the top-left corner on a 24-unit grid.
    QRectF head = Glyphs::ghost(QRectF(0, 0, 48, 48)).boundingRect();
    EXPECT_NEAR(head.left(), 12, 1e-9);
    EXPECT_NEAR(head.top(), 8, 1e-9);
    EXPECT_NEAR(head.bottom(), 41, 1e-9);
    QRectF broom = Glyphs::broom(QRectF(0, 0, 24, 24)).boundingRect();
    EXPECT_NEAR(broom.top(), 3.5, 1e-9);
    EXPECT_NEAR(broom.right(), 18.5, 1e-9);
}

TEST(Glyphs, IconTileDefaults) {
    test::designApp();
    IconTile tile("hammer", Colors::q(Palette::blue));
    EXPECT_NEAR(tile.glyphSize(), 16.96, 1e-9);
    EXPECT_NEAR(tile.radius(), 8.96, 1e-9);
    EXPECT_EQ(tile.sizeHint(), QSize(32, 32));
    IconTile big("hammer", Colors::q(Palette::blue), 38, 20, 9);
    EXPECT_DOUBLE_EQ(big.glyphSize(), 20);
    EXPECT_DOUBLE_EQ(big.radius(), 9);
}

TEST(Glyphs, TilesAndMarksSitCentredInEvenSizedViews) {
    test::designApp();
    IconTile tile("hammer", Qt::white);
    AppMark mark(26);
    for (QWidget* w : {static_cast<QWidget*>(&tile), static_cast<QWidget*>(&mark)}) {
        w->resize(w->sizeHint());
        QImage img(w->size(), QImage::Format_ARGB32_Premultiplied);
        img.fill(Qt::transparent);
        w->render(&img);
        int mid = img.height() / 2, last = img.width() - 1;
        // The same coverage at both edges: not shifted by half a point.
        EXPECT_EQ(qAlpha(img.pixel(0, mid)), qAlpha(img.pixel(last, mid))) << w->metaObject()->className();
        EXPECT_EQ(qAlpha(img.pixel(mid, 0)), qAlpha(img.pixel(mid, img.height() - 1)))
            << w->metaObject()->className();
    }
}

// A widget rendered into a 2x picture draws its tile as sharply as a tile
// painted straight into that picture (the ratio comes from the whole device
// scale, not only the painter's own).
TEST(Glyphs, TilesRenderedIntoALargerPictureAreSharp) {
    test::designApp();
    IconTile tile("hammer", Colors::q(Palette::blue), 24);
    tile.resize(24, 24);
    QImage rendered(48, 48, QImage::Format_ARGB32_Premultiplied);
    rendered.setDevicePixelRatio(2);
    rendered.fill(Qt::transparent);
    tile.render(&rendered);
    QImage painted(48, 48, QImage::Format_ARGB32_Premultiplied);
    painted.setDevicePixelRatio(2);
    painted.fill(Qt::transparent);
    {
        QPainter p(&painted);
        IconTile::paint(p, QRectF(0, 0, 24, 24), "hammer", Colors::q(Palette::blue));
    }
    EXPECT_EQ(rendered, painted);
}

TEST(Glyphs, ItemIconFallsBackToTheTileWhenTheAppIsGone) {
    test::designApp();
    QTemporaryDir tmp;
    QString bundle = tmp.path() + "/Notes.app";
    ASSERT_TRUE(QDir().mkpath(bundle + "/Contents"));
    ItemIcon withApp("folder", Qt::blue, bundle);
    ItemIcon noPath("folder", Qt::blue);
    EXPECT_TRUE(withApp.showsAppIcon());
    EXPECT_FALSE(noPath.showsAppIcon());
    EXPECT_FALSE(AppIcons::icon(bundle).isNull());  // a drawn generic icon at least
    QDir(bundle).removeRecursively();
    EXPECT_FALSE(withApp.showsAppIcon());
}

// A paint that blocks would hang a test: the alarm makes it a failure.
struct Watchdog {
    explicit Watchdog(unsigned seconds) { ::alarm(seconds); }
    ~Watchdog() { ::alarm(0); }
};

// An entry's icon painted in a small window of its own, as a row shows it.
std::unique_ptr<QWidget> paintedRow(const QString& entry) {
    auto row = std::make_unique<QWidget>();
    row->resize(120, 60);
    (new ItemIcon("folder", Qt::blue, entry, 32, row.get()))->setGeometry(40, 10, 32, 32);
    row->show();
    row->grab();
    return row;
}

// An entry's Icon= that is a path is read only when it is a small regular
// file, and never by the paint: a FIFO there would freeze the window for
// good (and --render would never end), a link to /dev/zero would never end.
// A picture file still shows once it has been read.
TEST(Glyphs, ItemIconReadsAnEntrysPictureFileOnlyWhenSmallAndRegular) {
    test::designApp();
    const Watchdog watchdog(60);
    QTemporaryDir tmp;
    const QString dir = tmp.path();
    QImage red(48, 48, QImage::Format_ARGB32);
    red.fill(Qt::red);
    ASSERT_TRUE(red.save(dir + "/red.png"));
    ASSERT_TRUE(red.save(dir + "/big.png"));
    QFile big(dir + "/big.png");
    ASSERT_TRUE(big.resize(8 << 20));  // a picture and then megabytes no icon holds
    ASSERT_EQ(::mkfifo(QFile::encodeName(dir + "/fifo.png").constData(), 0644), 0);
    ASSERT_TRUE(QFile::link(dir + "/fifo.png", dir + "/link-to-fifo.png"));
    ASSERT_TRUE(QFile::link("/dev/zero", dir + "/zero.png"));
    ASSERT_TRUE(QDir().mkpath(dir + "/folder.png"));
    int entries = 0;
    const auto entry = [&](const QString& icon) {
        const QString path = dir + QStringLiteral("/entry%1.desktop").arg(++entries);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[Desktop Entry]\nType=Application\nName=Test\nExec=true\nIcon=" + icon.toUtf8() + "\n");
        return path;
    };
    const struct {
        const char* what;
        QString entry;
        bool shows;
    } cases[] = {
        {"a FIFO", entry(dir + "/fifo.png"), false},
        {"a link to a FIFO", entry(dir + "/link-to-fifo.png"), false},
        {"a link to /dev/zero", entry(dir + "/zero.png"), false},
        {"a file past the cap", entry(dir + "/big.png"), false},
        {"a folder", entry(dir + "/folder.png"), false},
        {"no file", entry(dir + "/missing.png"), false},
        {"a picture", entry(dir + "/red.png"), true},
    };
    // Every icon painted in a window: none of them waits for its file.
    std::vector<std::unique_ptr<QWidget>> rows;
    for (const auto& c : cases) rows.push_back(paintedRow(c.entry));
    ASSERT_TRUE(AppIcons::settle(std::chrono::seconds(30)));  // the bound guards against a hang only
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].what);
        const QImage shown = AppIcons::icon(cases[i].entry).pixmap(48, 48).toImage();
        ASSERT_FALSE(shown.isNull());
        EXPECT_EQ(shown.pixelColor(24, 24) == QColor(Qt::red), cases[i].shows);
        const QImage painted = rows[i]->grab().toImage();
        EXPECT_EQ(painted.pixelColor(56, 26) == QColor(Qt::red), cases[i].shows) << "in the window";
    }
}

// An icon the theme names is found and read off the interface thread like
// any picture file: a FIFO under a theme name in the home's own icon folder,
// reached by an entry's Icon= or by the entry's own file name, is passed
// over for the generic icon instead of freezing the paint for good, and a
// picture by theme name still shows.
TEST(Glyphs, ItemIconNeverOpensAThemesPictureOnTheInterfaceThread) {
    test::designApp();
    const Watchdog watchdog(30);
    QTemporaryDir home;
    const QString data = home.path() + "/.local/share", hicolor = data + "/icons/hicolor";
    ASSERT_TRUE(QDir().mkpath(hicolor + "/48x48/apps"));
    ASSERT_TRUE(QDir().mkpath(hicolor + "/scalable/apps"));
    ASSERT_TRUE(QDir().mkpath(data + "/applications"));
    const auto write = [](const QString& path, const QByteArray& text) {
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    };
    write(hicolor + "/index.theme",
          "[Icon Theme]\nName=Hicolor\nDirectories=48x48/apps,scalable/apps\n\n[48x48/apps]\nSize=48\nType=Fixed\n\n"
          "[scalable/apps]\nSize=48\nMinSize=16\nMaxSize=512\nType=Scalable\n");
    QImage red(48, 48, QImage::Format_ARGB32);
    red.fill(Qt::red);
    ASSERT_TRUE(red.save(hicolor + "/48x48/apps/kestrova-red.png"));
    for (const char* fifo : {"/48x48/apps/qfifo.png", "/scalable/apps/qfifo-drawing.svg"})
        ASSERT_EQ(::mkfifo(QFile::encodeName(hicolor + fifo).constData(), 0644), 0);
    Theme::useDesktopIcons((home.path() + "/.config").toStdString(), {data.toStdString()});

    const auto entry = [&](const QString& file, const QByteArray& icon) {
        const QString path = data + "/applications/" + file;
        write(path, "[Desktop Entry]\nType=Application\nName=Test\nExec=true\n" + icon);
        return path;
    };
    const struct {
        const char* what;
        QString entry;
        bool shows;
    } cases[] = {
        {"Icon= naming a FIFO", entry("one.desktop", "Icon=qfifo\n"), false},
        {"Icon= naming a FIFO drawing", entry("two.desktop", "Icon=qfifo-drawing\n"), false},
        {"an entry named like a FIFO", entry("qfifo.desktop", ""), false},
        {"Icon= naming a picture", entry("three.desktop", "Icon=kestrova-red\n"), true},
    };
    std::vector<std::unique_ptr<QWidget>> rows;
    for (const auto& c : cases) rows.push_back(paintedRow(c.entry));
    const QString nothing = data + "/applications/missing.desktop";
    AppIcons::icon(nothing);
    ASSERT_TRUE(AppIcons::settle(std::chrono::seconds(20)));  // the bound guards against a hang only
    const QImage generic = AppIcons::icon(nothing).pixmap(48, 48).toImage();
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].what);
        const QImage shown = AppIcons::icon(cases[i].entry).pixmap(48, 48).toImage();
        EXPECT_EQ(shown == generic, !cases[i].shows);
        EXPECT_EQ(shown.pixelColor(24, 24) == QColor(Qt::red), cases[i].shows);
        const QImage painted = rows[i]->grab().toImage();
        EXPECT_EQ(painted.pixelColor(56, 26) == QColor(Qt::red), cases[i].shows) << "in the window";
    }
}

// Application pictures held back until the test lets them go, red once it
// has; which applications were asked for; a paint does not wait in real
// time for them.
class HeldPictures {
public:
    HeldPictures() {
        AppIcons::searchWith([state = state_](const QString& path) {
            std::unique_lock lock(state->mutex);
            state->asked.insert(path);
            state->open.wait(lock, [&] { return state->released; });
            QImage red(48, 48, QImage::Format_ARGB32);
            red.fill(Qt::red);
            return red;
        });
        wait_ = AppIcons::setPaintWait(std::chrono::milliseconds(0));
    }
    ~HeldPictures() {
        release();
        AppIcons::searchWith({});
        AppIcons::setPaintWait(wait_);
    }
    void release() {
        std::lock_guard lock(state_->mutex);
        state_->released = true;
        state_->open.notify_all();
    }
    QSet<QString> asked() const {
        std::lock_guard lock(state_->mutex);
        return state_->asked;
    }

private:
    struct State {
        std::mutex mutex;
        std::condition_variable open;
        bool released = false;
        QSet<QString> asked;
    };
    std::shared_ptr<State> state_ = std::make_shared<State>();
    std::chrono::milliseconds wait_{};
};

QString appEntry(const QString& path) {
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("[Desktop Entry]\nType=Application\nName=Test\nExec=true\n");
    return path;
}

// Every list asks for its applications' pictures when its rows are set,
// before any paint, so they are being read by the time the rows show.
TEST(Glyphs, RowsAskForTheirApplicationsPicturesWhenSet) {
    test::designApp();
    const Watchdog watchdog(60);
    QTemporaryDir tmp;
    HeldPictures held;
    held.release();
    const ManualClock clock(1'700'000'000);
    const struct {
        const char* what;
        std::function<std::shared_ptr<QWidget>(const QString& app)> set;
    } cases[] = {
        {"an icon made for an app",
         [](const QString& app) { return std::make_shared<ItemIcon>("folder", Qt::blue, app); }},
        {"an icon set to an app",
         [](const QString& app) {
             auto icon = std::make_shared<ItemIcon>("folder", Qt::blue);
             icon->set("folder", Qt::blue, app);
             return icon;
         }},
        {"the apps list",
         [&](const QString& app) {
             auto panel = std::make_shared<AppsPanel>(clock);
             StorageReport report;
             report.apps.push_back({"App", app.toStdString(), std::nullopt, 100, 0, {}});
             panel->setReport(report);
             return panel;
         }},
        {"the first fix's icon",
         [](const QString& app) {
             auto icon = std::make_shared<HeroIcon>();
             Rec rec;
             rec.symbol = "app";
             rec.appPath = app.toStdString();
             icon->set(rec, false);
             return icon;
         }},
    };
    std::vector<std::shared_ptr<QWidget>> rows;
    for (std::size_t i = 0; i < std::size(cases); ++i)
        rows.push_back(cases[i].set(appEntry(tmp.path() + QStringLiteral("/app%1.desktop").arg(i))));
    ASSERT_TRUE(AppIcons::settle(std::chrono::seconds(30)));  // the bound guards against a hang only
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].what);
        EXPECT_FALSE(rows[i]->isVisible());
        EXPECT_TRUE(held.asked().contains(tmp.path() + QStringLiteral("/app%1.desktop").arg(i)));
    }
}

// The first paint of applications not seen before waits for their pictures
// once in all, not once per icon; a later paint does not wait for them
// again, and the next paint of new rows waits once for those. The pictures
// show once they land.
TEST(Glyphs, TheFirstPaintOfNewApplicationIconsWaitsOnceInAll) {
    test::designApp();
    const Watchdog watchdog(60);
    QTemporaryDir tmp;
    HeldPictures held;
    const int before = AppIcons::paintWaits();
    QWidget window;
    window.resize(400, 100);
    std::vector<ItemIcon*> icons;
    const auto addRows = [&](int n) {
        for (int i = 0; i < n; ++i) {
            const int at = int(icons.size());
            auto* icon =
                new ItemIcon("folder", Qt::blue,
                             appEntry(tmp.path() + QStringLiteral("/app%1.desktop").arg(at)), 32, &window);
            icon->setGeometry(8 + 40 * (at % 9), 8 + 40 * (at / 9), 32, 32);
            icon->show();
            icons.push_back(icon);
        }
    };
    addRows(8);
    window.show();
    QCoreApplication::processEvents();  // a new turn of the event loop, as a window's paint starts
    window.grab();
    EXPECT_EQ(AppIcons::paintWaits() - before, 1) << "one wait for eight new icons";
    QCoreApplication::processEvents();
    window.grab();
    EXPECT_EQ(AppIcons::paintWaits() - before, 1) << "a picture is waited for by one paint only";
    addRows(4);
    QCoreApplication::processEvents();
    window.grab();
    EXPECT_EQ(AppIcons::paintWaits() - before, 2) << "one wait for four more";

    held.release();
    ASSERT_TRUE(AppIcons::settle(std::chrono::seconds(30)));  // the bound guards against a hang only
    const QImage painted = window.grab().toImage();
    for (const ItemIcon* icon : icons)
        EXPECT_EQ(painted.pixelColor(icon->geometry().center()), QColor(Qt::red)) << icon->geometry().x();
}

// An app's picture overflows its 32-point slot by 5 % on each side, drawn
// under the icon by a sibling so the icon's edge does not cut it.
TEST(Glyphs, ItemIconPictureOverflowsItsSlot) {
    test::designApp();
    QTemporaryDir tmp;
    QString bundle = tmp.path() + "/Notes.app";
    ASSERT_TRUE(QDir().mkpath(bundle + "/Contents"));
    QWidget row;
    row.resize(200, 60);
    auto* icon = new ItemIcon("folder", Qt::blue, bundle, 32, &row);
    icon->setGeometry(40, 10, 32, 32);
    row.show();
    ASSERT_NE(icon->overhang(), nullptr);
    EXPECT_EQ(icon->overhang()->geometry(), QRect(38, 8, 36, 36));  // 35.2 points, out to whole pixels
    EXPECT_TRUE(icon->overhang()->isVisible());
    icon->move(100, 10);
    EXPECT_EQ(icon->overhang()->geometry().center(), QRect(100, 10, 32, 32).center());
    const QImage picture = row.grab().toImage();
    EXPECT_GT(qAlpha(picture.pixel(99, 26)) + qAlpha(picture.pixel(132, 26)), 0) << "drawn past both edges";
    delete icon;
    EXPECT_TRUE(row.findChildren<QWidget*>().isEmpty());
}

// An application deleted while its icon shows: the next paint shows the
// tile alone, and the picture that reached past the icon goes with it.
TEST(Glyphs, ItemIconDropsTheAppsPictureOnceTheAppIsGone) {
    test::designApp();
    QTemporaryDir tmp;
    const QString bundle = test::solidAppBundle(tmp.path() + "/Gone.app");
    const auto row = [](std::optional<QString> app) {
        auto* w = new QWidget;
        w->resize(120, 60);
        auto* icon = new ItemIcon("folder", Qt::blue, app, 32, w);
        icon->setGeometry(40, 10, 32, 32);
        w->show();
        return std::pair{std::unique_ptr<QWidget>(w), icon};
    };
    auto [withApp, icon] = row(bundle);
    auto [tileOnly, tile] = row(std::nullopt);
    ASSERT_NE(icon->overhang(), nullptr);
    ASSERT_NE(withApp->grab().toImage(), tileOnly->grab().toImage());
    QDir(bundle).removeRecursively();
    EXPECT_EQ(withApp->grab().toImage(), tileOnly->grab().toImage());
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(icon->overhang(), nullptr);
    EXPECT_TRUE(withApp->findChildren<QWidget*>().size() == 1) << "the icon alone";
}

// A list that reorders its rows sets each icon to its new item: the same
// widget then draws what a new icon for that item draws, overhang and all.
TEST(Glyphs, ItemIconSetToAnotherItemDrawsAsANewOne) {
    test::designApp();
    QTemporaryDir tmp;
    const QString bundle = tmp.path() + "/Notes.app";
    ASSERT_TRUE(QDir().mkpath(bundle + "/Contents"));
    struct Item {
        QString symbol;
        QColor tint;
        std::optional<QString> app;
    };
    const Item folder{"folder", Qt::blue, {}}, hammer{"hammer", Qt::red, {}}, app{"folder", Qt::blue, bundle};
    const auto picture = [](const Item& item, const Item* before) {
        QWidget row;
        row.resize(120, 60);
        auto* icon = new ItemIcon(before ? before->symbol : item.symbol, before ? before->tint : item.tint,
                                  before ? before->app : item.app, 32, &row);
        icon->setGeometry(40, 10, 32, 32);
        row.show();
        if (before) icon->set(item.symbol, item.tint, item.app);
        EXPECT_EQ(row.findChildren<ItemIcon*>().size(), 1);
        EXPECT_EQ(icon->overhang() != nullptr, item.app.has_value());
        return row.grab().toImage();
    };
    const std::pair<Item, Item> changes[] = {
        {folder, hammer}, {folder, app}, {app, hammer}, {hammer, folder}};
    for (const auto& [from, to] : changes) {
        SCOPED_TRACE(
            ((from.app ? "app" : from.symbol) + " to " + (to.app ? "app" : to.symbol)).toStdString());
        EXPECT_EQ(picture(to, &from), picture(to, nullptr));
    }
}

}  // namespace
}  // namespace kestrova
