#include "ui/window/PaintMeter.h"

#include <QApplication>
#include <QDateTime>
#include <QFile>
#include <QPaintEvent>
#include <QSaveFile>
#include <QWidget>

#include <algorithm>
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
    if (event->type() != QEvent::Paint || !watched->isWidgetType()) return false;
    long long area = 0;
    for (const QRect& r : static_cast<QPaintEvent*>(event)->region()) area += (long long)r.width() * r.height();
    ++total_.events;
    total_.pixels += area;
    Tally& t = byClass_[QString::fromLatin1(watched->metaObject()->className())];
    ++t.events;
    t.pixels += area;
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    if (now - writtenAt_ >= 1000) {
        writtenAt_ = now;
        write();
    }
    return false;
}

QString PaintMeter::summary() const {
    QString out = QStringLiteral("paint %1 %2\n").arg(total_.events).arg(total_.pixels);
    std::vector<std::pair<QString, Tally>> rows(byClass_.begin(), byClass_.end());
    std::sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.second.pixels > b.second.pixels; });
    for (const auto& [name, t] : rows) out += QStringLiteral("%1 %2 %3\n").arg(name).arg(t.events).arg(t.pixels);
    return out;
}

void PaintMeter::write() const {
    QSaveFile file(path_);
    if (!file.open(QIODevice::WriteOnly)) return;
    file.write(summary().toUtf8());
    file.commit();
}

}  // namespace kestrova
