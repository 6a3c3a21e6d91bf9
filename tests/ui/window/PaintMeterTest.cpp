#include "tests/ui/design/DesignTestApp.h"
#include "ui/window/PaintMeter.h"

#include <QPaintEvent>
#include <QTemporaryDir>
#include <QWidget>

namespace kestrova {
namespace {

// A painting helper without a meta-object of its own, as many are.
class PlainSwatch final : public QWidget {};

TEST(PaintMeterTest, AHelperWithoutAMetaObjectIsCountedUnderItsOwnName) {
    test::designApp();
    QTemporaryDir dir;
    PaintMeter meter(dir.filePath("paints"));
    QObject& filter = meter;  // the filter is reached as the application reaches it
    PlainSwatch swatch;
    QWidget plain;
    const struct {
        QWidget* widget;
        QRect area;
    } paints[] = {{&swatch, {0, 0, 10, 4}}, {&swatch, {0, 0, 5, 2}}, {&plain, {0, 0, 3, 3}}};
    for (const auto& p : paints) {
        QPaintEvent event(p.area);
        filter.eventFilter(p.widget, &event);
    }

    const auto byClass = meter.byClass();
    ASSERT_TRUE(byClass.count("kestrova::PlainSwatch")) << meter.summary().toStdString();
    EXPECT_EQ(byClass.at("kestrova::PlainSwatch").events, 2);
    EXPECT_EQ(byClass.at("kestrova::PlainSwatch").pixels, 50);
    EXPECT_EQ(byClass.at("QWidget").pixels, 9);
    EXPECT_EQ(meter.total().pixels, 59);
    // Every name is one word, as the benchmark reads the lines.
    for (const QString& line : meter.summary().split('\n', Qt::SkipEmptyParts))
        EXPECT_EQ(line.split(' ').size(), 3) << line.toStdString();
}

}  // namespace
}  // namespace kestrova
