// Application icons from an icon theme of a desktop's size: a theme of the
// desktop's own (128 folders, 1,400 files) inheriting hicolor (168 folders,
// 3,400 files), under three icon folders like a real system's, and desktop
// entries naming icons in hicolor.
//
// first_paint: 50 rows of desktop entries not seen before are set and the
// window is painted once; wall time, since the interface thread waiting for
// the pictures is the cost (target: under 150 ms).
// lookup: one icon name looked up in a theme already looked at, found at
// the size asked for (exact) or at the nearest one (nearest).
// lookup_first: the first lookup in a new theme object.

#include "platform/IconTheme.h"
#include "ui/design/Icons.h"
#include "ui/design/Theme.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QIcon>
#include <QImage>
#include <QTemporaryDir>
#include <QWidget>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace kestrova;

constexpr int kApps = 50;
const char* const kContexts[] = {"actions", "apps",      "categories", "devices",
                                 "emblems", "mimetypes", "places",     "status"};

QByteArray png(int side, QColor color) {
    QImage image(side, side, QImage::Format_ARGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

void write(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
}

// A theme's index and its folders: every size under every context, each
// fixed size also at twice the density, and a scalable folder per context.
QStringList makeTheme(const QString& root, const QString& name, const std::vector<int>& sizes,
                      const QString& inherits) {
    QStringList folders;
    QString sections;
    for (const char* context : kContexts) {
        for (int size : sizes)
            for (int scale : {1, 2}) {
                if (scale == 2 && size > 64) continue;
                const QString folder = scale == 1 ? QStringLiteral("%1x%1/%2").arg(size).arg(context)
                                                  : QStringLiteral("%1x%1@2/%2").arg(size).arg(context);
                folders << folder;
                sections += QStringLiteral("[%1]\nSize=%2\nScale=%3\nType=Fixed\nContext=%4\n\n")
                                .arg(folder)
                                .arg(size)
                                .arg(scale)
                                .arg(context);
            }
        const QString folder = QStringLiteral("scalable/%1").arg(context);
        folders << folder;
        sections += QStringLiteral("[%1]\nSize=128\nMinSize=8\nMaxSize=512\nType=Scalable\n\n").arg(folder);
    }
    QString index = QStringLiteral("[Icon Theme]\nName=%1\n").arg(name);
    if (!inherits.isEmpty()) index += QStringLiteral("Inherits=%1\n").arg(inherits);
    index += QStringLiteral("Directories=%1\n\n").arg(folders.join(',')) + sections;
    write(root + "/" + name + "/index.theme", index.toUtf8());
    for (const QString& folder : folders) QDir().mkpath(root + "/" + name + "/" + folder);
    return folders;
}

struct Fixture {
    QTemporaryDir dir;
    IconTheme::Places places;
    int entries = 0;

    Fixture() {
        const QString root = dir.path();
        const QString system = root + "/usr/share/icons";
        const QByteArray filler = png(16, Qt::gray);
        // The desktop's theme: its own icons, none of the applications'.
        const QStringList desk = makeTheme(system, "Desk", {16, 22, 24, 32, 48, 64, 96, 128, 256}, "hicolor");
        for (int i = 0; i < 1400; ++i)
            write(system + "/Desk/" + desk[i % desk.size()] + QStringLiteral("/desk-%1.png").arg(i), filler);
        // hicolor: other applications' icons at many sizes, and the ones the
        // entries name, half of them at the size asked for.
        const QStringList hicolor =
            makeTheme(system, "hicolor", {16, 22, 24, 32, 36, 48, 64, 72, 96, 128, 192, 256, 512}, "");
        QStringList appFolders;
        for (const QString& f : hicolor)
            if (f.endsWith("/apps") && !f.startsWith("scalable")) appFolders << f;
        for (int i = 0; i < 3000; ++i)
            write(system + "/hicolor/" + appFolders[i % appFolders.size()] +
                      QStringLiteral("/other-%1.png").arg(i / 3),
                  filler);
        for (int i = 0; i < 300; ++i)
            write(system + "/hicolor/" + hicolor[i % hicolor.size()] + QStringLiteral("/thing-%1.png").arg(i),
                  filler);
        const QByteArray small = png(48, Qt::red), large = png(128, Qt::blue), larger = png(256, Qt::green);
        for (int i = 0; i < kApps; ++i) {
            const QString name = QStringLiteral("/app-%1.png").arg(i);
            write(system + "/hicolor/48x48/apps" + name, small);
            write(system + "/hicolor/256x256/apps" + name, larger);
            if (i % 2 == 0) write(system + "/hicolor/128x128/apps" + name, large);
        }
        for (int i = 0; i < 200; ++i)
            write(root + QStringLiteral("/usr/share/pixmaps/loose-%1.png").arg(i), filler);

        const QStringList themeFolders = {root + "/home/.local/share/icons", root + "/usr/local/share/icons",
                                          system};
        QIcon::setThemeSearchPaths(themeFolders);
        QIcon::setFallbackSearchPaths({root + "/usr/share/pixmaps"});
        QIcon::setThemeName("Desk");
        QIcon::setFallbackThemeName("hicolor");
        for (const QString& f : themeFolders) places.themeFolders.push_back(f.toStdString());
        places.looseFolders = {(root + "/usr/share/pixmaps").toStdString()};
        places.themes = {"Desk"};
    }

    // Entries not seen before, each naming one of the applications' icons.
    std::vector<QString> newEntries() {
        std::vector<QString> paths;
        for (int i = 0; i < kApps; ++i) {
            const QString path = dir.path() + QStringLiteral("/applications/entry-%1.desktop").arg(entries++);
            write(path,
                  QStringLiteral("[Desktop Entry]\nType=Application\nName=App\nExec=true\nIcon=app-%1\n")
                      .arg(i)
                      .toUtf8());
            paths.push_back(path);
        }
        return paths;
    }
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

void firstPaint(benchmark::State& state) {
    auto& f = fixture();
    QWidget window;
    window.resize(600, 300);
    window.show();
    window.grab();
    for (auto _ : state) {
        state.PauseTiming();
        const std::vector<QString> entries = f.newEntries();
        state.ResumeTiming();
        std::vector<ItemIcon*> rows;
        for (int i = 0; i < kApps; ++i) {
            auto* icon = new ItemIcon("app", Qt::blue, entries[i], 32, &window);
            icon->setGeometry(10 + (i % 10) * 58, 10 + (i / 10) * 58, 32, 32);
            icon->show();
            rows.push_back(icon);
        }
        const QPixmap painted = window.grab();
        benchmark::DoNotOptimize(painted.cacheKey());
        state.PauseTiming();
        AppIcons::settle(std::chrono::seconds(30));
        for (ItemIcon* icon : rows) delete icon;
        state.ResumeTiming();
    }
}
BENCHMARK(firstPaint)->Name("first_paint/50_new_app_icons")->Unit(benchmark::kMillisecond)->UseRealTime();

void lookup(benchmark::State& state, const std::string& name) {
    const IconTheme theme(fixture().places);
    if (theme.find(name, 128).empty()) state.SkipWithError("the icon is not found");
    for (auto _ : state) benchmark::DoNotOptimize(theme.find(name, 128));
}
BENCHMARK_CAPTURE(lookup, exact, std::string("app-10"))->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(lookup, nearest, std::string("app-11"))->Unit(benchmark::kMicrosecond);

void lookupFirst(benchmark::State& state) {
    for (auto _ : state) {
        const IconTheme theme(fixture().places);
        benchmark::DoNotOptimize(theme.find("app-11", 128));
    }
}
BENCHMARK(lookupFirst)->Name("lookup_first")->Unit(benchmark::kMillisecond);

QtMessageHandler platformDefault = nullptr;
void quietPlatform(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (message == QLatin1String("This plugin does not support propagateSizeHints()")) return;
    if (platformDefault) platformDefault(type, context, message);
}

}  // namespace

int main(int argc, char** argv) {
    platformDefault = qInstallMessageHandler(quietPlatform);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    Theme::install(app);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
