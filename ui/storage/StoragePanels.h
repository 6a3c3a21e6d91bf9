#pragma once

#include "core/Clock.h"
#include "engine/storage/StorageReport.h"
#include "ui/storage/StorageRules.h"
#include "ui/storage/Painted.h"
#include "ui/storage/StorageItemRow.h"

#include <map>

namespace kestrova {

class AppModel;
class Anim;
class ArmedLook;
class InfoTip;

// The biggest single files of the report, filtered by kind, eight at first
// and up to forty on request.
class BigFilesPanel : public Painted {
    Q_OBJECT
public:
    BigFilesPanel(AppModel& model, const Clock& clock, QWidget* parent = nullptr);
    void setReport(const StorageReport& report);
    void setFilter(std::optional<FileKind> filter);
    void setAll(bool all);
    std::optional<FileKind> filter() const { return filter_; }
    bool all() const { return all_; }
    std::vector<BigFile> shown() const;
    // The "Show … more" text, none when there is no button.
    std::optional<std::string> moreText() const;
    bool showsChips() const;
    // A kind chip's look as drawn now: how far it shows as chosen (0..1)
    // and its press scale.
    double chipOn(std::optional<FileKind> kind) const;
    double chipScale(std::optional<FileKind> kind) const;
    static QString chipKey(std::optional<FileKind> kind);
    // How far the list has moved to its new rows, 0..1.
    double changing() const;
    // Where a file's row is drawn now, none when it is not listed.
    std::optional<QRectF> rowRect(const std::string& path) const;

protected:
    double layout(QPainter* p, double width, std::vector<Hit>* hits) const override;
    void resizeEvent(QResizeEvent*) override;
    void pressChanged(const QString& key, bool down) override;

private:
    QRectF chipsArea() const;
    // The rows as they stood before the list changed: where each was, and
    // those that are leaving, drawn fading out until the change ends.
    struct Before {
        std::map<std::string, double> tops;
        std::vector<BigFile> files;
        double height = 0;
        double listTop = 0;
    };
    void animateChange(const Before& before);
    StorageItemRow rowFor(const BigFile& f, std::int64_t largest, Date now) const;
    Before before() const;
    AppModel& model_;
    const Clock& clock_;
    StorageReport report_;
    mutable StorageRules::TrashVerdicts trash_;
    std::optional<FileKind> filter_;
    std::optional<FileKind> was_;  // the filter the chips' look comes from
    Anim* look_;
    Anim* press_;
    Anim* change_;
    Before before_;
    QString pressed_;
    bool all_ = false;
    ArmedLook* armed_;
    InfoTip* info_;
};

// The measured applications, largest first, with their Library data.
class AppsPanel : public Painted {
    Q_OBJECT
public:
    AppsPanel(const Clock& clock, QWidget* parent = nullptr);
    void setReport(const StorageReport& report);
    void setAll(bool all);
    bool all() const { return all_; }
    std::size_t shownCount() const;
    std::optional<std::string> moreText() const;
    // How far the list has moved to its new length, 0..1.
    double changing() const;

protected:
    double layout(QPainter* p, double width, std::vector<Hit>* hits) const override;
    void resizeEvent(QResizeEvent*) override;

private:
    void paintRow(QPainter& p, const AppSize& app, const QRectF& r, double largest, Date now) const;
    // The shown rows' application pictures are looked for before they paint.
    void askForIcons() const;
    const Clock& clock_;
    StorageReport report_;
    bool all_ = false;
    InfoTip* info_;
    Anim* change_;
    // The list as it stood before showing more or fewer.
    double beforeHeight_ = 0;
    std::size_t beforeCount_ = 0;
};

}  // namespace kestrova
