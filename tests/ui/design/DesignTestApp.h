#pragma once

#include "ui/design/Env.h"
#include "core/Rendering.h"
#include "ui/design/Theme.h"
#include "ui/design/Timeline.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>

#include <gtest/gtest.h>

namespace kestrova::test {

// The gtest main is shared, so the application is made on first use, on the
// offscreen platform, with time moving only when a test advances it.
inline QApplication& designApp() {
    static QApplication* app = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static char name[] = "ui_design_tests";
        static char* argv[] = {name, nullptr};
        auto* a = new QApplication(argc, argv);
        Theme::install(*a);
        return a;
    }();
    Timeline::shared().setManual(true);
    return *app;
}

// Runs deferred deletes, as the event loop would.
inline void flushDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

class DesignTest : public ::testing::Test {
protected:
    void SetUp() override { designApp(); }
    void TearDown() override {
        Tools::rendering = false;
        Env::setReduceMotion(false);
        flushDeletes();
    }
    static void advance(double seconds) { Timeline::shared().advance(seconds); }
};

}  // namespace kestrova::test
