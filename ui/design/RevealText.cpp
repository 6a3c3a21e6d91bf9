#include "ui/design/RevealText.h"

#include "core/FileManagerName.h"

namespace kestrova::RevealText {

namespace {
QString manager() { return QString::fromStdString(FileManagerName::current()); }
}  // namespace

QString tip() { return "Show in " + manager(); }

QString action(const QString& name) { return "Show " + name + " in " + manager(); }

QString openFolder(const QString& path) { return "Open " + path + " in " + manager(); }

}  // namespace kestrova::RevealText
