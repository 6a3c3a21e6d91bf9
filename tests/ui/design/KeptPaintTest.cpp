#include "tests/ui/design/DesignTestApp.h"
#include "ui/design/KeptPaint.h"

#include <QPainter>
#include <QWidget>

#include <functional>

namespace kestrova {
namespace {

// A faded disc with a ring: translucent edges, so its pixels depend on what
// lies under it. Counts the paintings that were not copies.
class Disc final : public QWidget {
public:
    QColor colour = QColor(240, 180, 40);
    int painted = 0;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        if (kept_.replay(p, rect(), KeptPaint::Key() << colour.rgba() << width() << height())) return;
        ++painted;
        p.setRenderHint(QPainter::Antialiasing);
        p.setOpacity(0.7);
        p.setPen(QPen(Qt::white, 1.5));
        p.setBrush(colour);
        p.drawEllipse(QRectF(rect()).adjusted(2.5, 2.5, -2.5, -2.5));
        kept_.keep(p);
    }

private:
    KeptPaint kept_;
};

struct Draw {
    QColor under = QColor(20, 22, 26);
    double ratio = 2;
    QPoint at{3, 5};
    QRegion only;  // the widget's area to draw, all of it when empty
};

QImage picture(Disc& d, const Draw& how) {
    QImage img(QSize(80, 60) * how.ratio, QImage::Format_ARGB32_Premultiplied);
    img.setDevicePixelRatio(how.ratio);
    img.fill(how.under);
    d.render(&img, how.at, how.only, QWidget::DrawChildren);
    return img;
}

// A disc drawn again matches one drawn afresh in every change that must
// paint it again, and only an unchanged drawing is copied.
TEST(KeptPaint, ACopyIsTakenOnlyOverTheSamePixelsAtTheSamePlaceAndScale) {
    test::designApp();
    struct Case {
        const char* what;
        std::function<void(Disc&, Draw&)> change;
        bool copied;
    };
    const Case cases[] = {
        {"nothing", [](Disc&, Draw&) {}, true},
        {"what lies under", [](Disc&, Draw& h) { h.under = QColor(200, 40, 40); }, false},
        {"its key", [](Disc& d, Draw&) { d.colour = QColor(40, 120, 240); }, false},
        {"its size", [](Disc& d, Draw&) { d.resize(36, 30); }, false},
        {"its place", [](Disc&, Draw& h) { h.at = QPoint(4, 5); }, false},
        {"the scale", [](Disc&, Draw& h) { h.ratio = 3; }, false},
        {"the area drawn", [](Disc&, Draw& h) { h.only = QRegion(0, 0, 20, 12); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Disc kept;
        kept.resize(40, 30);
        Draw how;
        (void)picture(kept, how);
        c.change(kept, how);
        const int before = kept.painted;
        const QImage again = picture(kept, how);
        EXPECT_EQ(kept.painted - before, c.copied ? 0 : 1);
        Disc fresh;
        fresh.resize(kept.size());
        fresh.colour = kept.colour;
        EXPECT_EQ(again, picture(fresh, how));
        // Copied the next time, alike.
        EXPECT_EQ(picture(kept, how), again);
        EXPECT_EQ(kept.painted - before, c.copied ? 0 : 1);
    }
}

}  // namespace
}  // namespace kestrova
