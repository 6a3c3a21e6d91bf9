#include "ui/design/RevealText.h"

#include "core/FileManagerName.h"
#include "ui/design/Typeset.h"

namespace kestrova::RevealText {

namespace {
// Already one line: the name is read that way.
QString manager() { return QString::fromStdString(FileManagerName::current()); }
}  // namespace

QString tip() { return "Show in " + manager(); }

QString action(const QString& name) { return "Show " + Typeset::oneLine(name) + " in " + manager(); }

QString openFolder(const QString& path) { return "Open " + Typeset::oneLine(path) + " in " + manager(); }

}  // namespace kestrova::RevealText
