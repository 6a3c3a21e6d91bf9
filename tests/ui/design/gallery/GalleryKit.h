#pragma once

// What every gallery page shares: canvases, captions, the page frame and
// the render-and-record step the final check reads.

#include "core/Palette.h"
#include "ui/design/Colors.h"
#include "ui/design/Icons.h"
#include "ui/design/Timeline.h"
#include "ui/design/Typeset.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QWidget>

#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

namespace kestrova::gallery {

using Colors::q;

// A widget that paints with a function: most of the gallery is drawn
// straight onto canvases, interactive components are real widgets.
class Canvas : public QWidget {
public:
    Canvas(QWidget* parent, QRect geometry, std::function<void(QPainter&, QRectF)> paint)
        : QWidget(parent), paint_(std::move(paint)) {
        setAttribute(Qt::WA_TranslucentBackground);
        setGeometry(geometry);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        paint_(p, QRectF(rect()));
    }

private:
    std::function<void(QPainter&, QRectF)> paint_;
};

inline TextStyle tstyle(double size, Weight w, QColor c, Design d = Design::sans) {
    TextStyle s;
    s.size = size;
    s.weight = w;
    s.color = c;
    s.design = d;
    return s;
}

inline TextStyle captionStyle() { return tstyle(10.5, Weight::medium, q(Palette::text4)); }
inline TextStyle eyebrowStyle() {
    TextStyle s = tstyle(10.5, Weight::bold, q(Palette::text3));
    s.uppercase = true;
    s.tracking = 0.9;
    return s;
}

inline Label* text(QWidget* parent, const QString& t, const TextStyle& s, int x, int y, int w = 0) {
    auto* l = new Label(t, s, parent);
    QSize hint = l->sizeHint();
    l->setGeometry(x, y, w > 0 ? w : hint.width() + 2, hint.height());
    return l;
}

inline void caption(QWidget* parent, const QString& t, int x, int y, int w = 0) {
    text(parent, t, captionStyle(), x, y, w);
}

// Page title and subtitle.
inline void header(QWidget* root, const QString& title, const QString& sub) {
    text(root, title, tstyle(22, Weight::bold, q(Palette::text)), 40, 30);
    text(root, sub, tstyle(12.5, Weight::regular, q(Palette::text3)), 40, 62);
}

inline void section(QWidget* root, const QString& title, int x, int y) { text(root, title, eyebrowStyle(), x, y); }

inline QWidget* makeRoot(QSize size) {
    auto* root = new QWidget;
    root->setAttribute(Qt::WA_DontShowOnScreen);
    root->setAutoFillBackground(true);
    QPalette pal = root->palette();
    pal.setColor(QPalette::Window, q(Palette::window));
    root->setPalette(pal);
    root->setFixedSize(size);
    return root;
}

inline void place(QWidget* w, int x, int y) {
    w->adjustSize();
    w->move(x, y);
}

struct Page {
    QString file;
    QSize size;
};
inline std::vector<Page> pages;

inline Timeline& tl() { return Timeline::shared(); }

inline void settle(double seconds = 0) {
    QApplication::processEvents();
    if (seconds > 0) tl().advance(seconds);
    QApplication::processEvents();
}

inline bool render(QWidget* root, const QString& dir, const QString& file) {
    QImage img(root->size() * 2, QImage::Format_ARGB32_Premultiplied);
    img.setDevicePixelRatio(2);
    img.fill(q(Palette::window));
    root->render(&img);
    // Application pictures first asked for by that drawing are waited for, then drawn.
    if (!AppIcons::settled() && AppIcons::settle(std::chrono::seconds(2))) {
        img.fill(q(Palette::window));
        root->render(&img);
    }
    pages.push_back({file, root->size() * 2});
    bool ok = img.save(dir + "/" + file);
    if (!ok) std::fprintf(stderr, "could not write %s\n", qPrintable(file));
    return ok;
}

// The pages of the labels, indicators, charts, tabs and tooltips.
void tooltipPage(const QString& dir);
void labelPage(const QString& dir);
void indicatorPage(const QString& dir);
void chartPage(const QString& dir);
void tabsPage(const QString& dir);
void activityPage(const QString& dir);
void checkBoxPage(const QString& dir);
// The activity page's pills and scan checklists from `y` down. A file of
// their own: app/AppModel.h and ui/window/ProcessorBar.h both define
// FreedShare.
void activitySections(QWidget* root, int y);

}  // namespace kestrova::gallery
