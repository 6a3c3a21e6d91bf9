#pragma once

#include <QString>

// The words of a reveal, naming the user's own file manager.
namespace kestrova::RevealText {

QString tip();                           // "Show in Thunar"
QString action(const QString& name);     // "Show report.pdf in Thunar"
QString openFolder(const QString& path);  // "Open ~/Videos in Thunar"

}  // namespace kestrova::RevealText
