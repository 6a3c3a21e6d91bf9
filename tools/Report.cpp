#include "tools/Report.h"

#include "core/Num.h"

#include <QString>
#include <QTextBoundaryFinder>
#include <cstdio>

namespace kestrova::Report {

namespace {
// Byte offsets in the UTF-8 text at which each grapheme cluster ends.
std::vector<qsizetype> clusterEnds(const QString& s) {
    std::vector<qsizetype> ends;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, s);
    finder.toStart();
    while (finder.toNextBoundary() != -1) ends.push_back(finder.position());
    return ends;
}
}  // namespace

int characters(std::string_view text) {
    const QString s = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    return static_cast<int>(clusterEnds(s).size());
}

std::string pad(std::string_view text, int width) {
    const QString s = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    const auto ends = clusterEnds(s);
    const int count = static_cast<int>(ends.size());
    if (count <= width) return std::string(text) + std::string(static_cast<std::size_t>(width - count), ' ');
    const int keep = width > 0 ? width - 1 : 0;
    const qsizetype cut = keep > 0 ? ends[static_cast<std::size_t>(keep - 1)] : 0;
    return s.left(cut).toStdString() + "\u2026";
}

void line(std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fputc('\n', stdout);
}

std::string seconds(double s) { return Num::fixed(s, 1); }

}  // namespace kestrova::Report
