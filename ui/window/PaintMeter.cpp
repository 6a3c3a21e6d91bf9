#include "ui/window/PaintMeter.h"

#include <QApplication>
#include <QFile>
#include <QPaintEvent>
#include <QWidget>

#include <cxxabi.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace kestrova {

void PaintMeter::ifAsked() {
    const QString path = qEnvironmentVariable(variable);
    if (path.isEmpty() || !qApp) return;
    auto* meter = new PaintMeter(path, qApp);
    qApp->installEventFilter(meter);
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, meter, [meter] { meter->write(); });
}

PaintMeter::PaintMeter(QString path, QObject* parent) : QObject(parent), path_(std::move(path)) {}

bool PaintMeter::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::UpdateRequest && watched->isWidgetType() &&
        static_cast<QWidget*>(watched)->isWindow()) {
        ++frames_;
        return false;
    }
    if (event->type() != QEvent::Paint || !watched->isWidgetType()) return false;
    long long area = 0;
    for (const QRect& r : static_cast<QPaintEvent*>(event)->region()) area += (long long)r.width() * r.height();
    ++total_.events;
    total_.pixels += area;
    // Keyed by the type's address: no string is made or hashed per paint.
    Tally& t = counted_[&typeid(*watched)];
    ++t.events;
    t.pixels += area;
    // Every few seconds: a write a second cost a twentieth of an idle
    // window's painting, so the meter inflated what it measured.
    if (!sinceWritten_.isValid() || sinceWritten_.elapsed() >= 5000) {
        sinceWritten_.start();
        write();
    }
    return false;
}

std::map<QString, PaintMeter::Tally> PaintMeter::byClass() const {
    std::map<QString, Tally> out;
    for (const auto& [type, t] : counted_) {
        int status = 0;
        char* name = abi::__cxa_demangle(type->name(), nullptr, nullptr, &status);
        // One word a class, as the benchmark reads it.
        QString shown = QString::fromLatin1(status == 0 && name ? name : type->name());
        shown.remove(QStringLiteral("(anonymous namespace)::"));
        shown.remove(QLatin1Char(' '));
        Tally& sum = out[shown];
        std::free(name);
        sum.events += t.events;
        sum.pixels += t.pixels;
    }
    return out;
}

QString PaintMeter::summary() const {
    QString out = QStringLiteral("paint %1 %2\nframes %3 0\n").arg(total_.events).arg(total_.pixels).arg(frames_);
    const auto classes = byClass();
    std::vector<std::pair<QString, Tally>> rows(classes.begin(), classes.end());
    std::sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.second.pixels > b.second.pixels; });
    for (const auto& [name, t] : rows) out += QStringLiteral("%1 %2 %3\n").arg(name).arg(t.events).arg(t.pixels);
    return out;
}

// A whole file under a temporary name, then renamed over the last one, so a
// reader never sees half of it. No sync to the disk: the tally is only read
// while the program runs, and a sync a second would cost more than the paints.
void PaintMeter::write() const {
    const QString part = path_ + QStringLiteral(".part");
    QFile file(part);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return;
    const QByteArray text = summary().toUtf8();
    const bool whole = file.write(text) == text.size();
    file.close();
    if (!whole || std::rename(QFile::encodeName(part).constData(), QFile::encodeName(path_).constData()) != 0)
        QFile::remove(part);
}

}  // namespace kestrova
