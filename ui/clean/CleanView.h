#pragma once

#include <QPointer>
#include <QWidget>

class QVBoxLayout;

namespace kestrova {

class AppModel;
class FindingsList;
class ReportBanner;
class ScanningView;
class UpdatingBar;

// The Clean tab: one column of the header, the banner of the last clean,
// the strip of a running rescan, a hairline, the body (the findings by tier,
// or the scanning view while a scan runs with nothing listed) and the
// footer. It keeps no state of its own: which regions show follows the
// model's report, scan progress and findings.
class CleanView : public QWidget {
    Q_OBJECT
public:
    explicit CleanView(AppModel& model, QWidget* parent = nullptr);

    // What the body shows for a model's state.
    enum class Body { list, scanning };
    static Body bodyFor(bool hasItems, bool scanning);
    static bool showsUpdatingBar(bool hasItems, bool scanning) { return hasItems && scanning; }

    // The places the header, the report banner and the footer go into.
    QWidget* headerPlace() const { return header_; }
    QWidget* bannerPlace() const { return banner_; }
    QWidget* footerPlace() const { return footer_; }

    FindingsList* list() const { return list_; }
    // Present while shown (a leaving one is no longer counted).
    UpdatingBar* updatingBar() const;
    ScanningView* scanningView() const;
    ReportBanner* reportBanner() const;
    Body body() const { return body_; }

private:
    void sync();
    void syncBanner();
    AppModel& model_;
    QVBoxLayout* column_;
    QWidget* header_;
    QWidget* banner_;
    QWidget* barPlace_;
    QWidget* footer_;
    QWidget* bodyPlace_;
    FindingsList* list_;
    QPointer<UpdatingBar> bar_;
    QPointer<ScanningView> scanning_;
    QPointer<ReportBanner> reportBanner_;
    Body body_ = Body::list;
};

}  // namespace kestrova
