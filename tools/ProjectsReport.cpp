/*
 * Prints the project cards: a cleanup scan gives the findings, a sample of the running processes
 * gives the snapshot, and Projects::build joins the two into cards. projectsReport gathers the
 * live data and prints, while projectsReportLines and its helpers only make text from what they
 * are handed, the time and the shared-package lookup included. The scan has to finish and the
 * sample has to be taken before the cards can be built.
 */
#include "tools/ProjectsReport.h"

#include "core/FS.h"
#include "core/Fmt.h"
#include "core/Rendering.h"
#include "engine/cleanup/Scanner.h"
#include "engine/monitor/MonitorCore.h"
#include "engine/monitor/ProbeSource.h"
#include "platform/desktop/ActiveWindow.h"
#include "platform/desktop/SessionFacts.h"
#include "tools/Report.h"

namespace kestrova::Tools {

namespace {

// Running wins over leftovers: a card that runs and also has 2 leftovers says "running", and only
// one that is not running says "2 leftovers".
std::string status(const ProjectCard& c) {
    if (c.running) return "running";
    if (c.leftovers.empty()) return "idle";
    return std::to_string(c.leftovers.size()) + " leftovers";
}

std::string ports(const std::vector<int>& values) {
    std::string out = "[";
    for (std::size_t i = 0; i < values.size(); ++i) out += (i > 0 ? ", " : "") + std::to_string(values[i]);
    return out + "]";
}

std::string editors(const std::vector<std::string>& names) {
    std::string out = "[";
    for (std::size_t i = 0; i < names.size(); ++i)
        out.append(i > 0 ? ", " : "").append("\"").append(Report::visible(names[i])).append("\"");
    return out + "]";
}

std::string cardLine(const ProjectCard& c, Date now) {
    using Report::pad;
    return pad(c.name, 30) + " " + pad(status(c), 12) + " mem " + pad(Fmt::bytes(c.memory), 8) + " build " +
           pad(Fmt::bytes(c.build), 8) + " idle " + pad(Fmt::bytes(c.idleBuild), 8) + " claude " +
           std::to_string(c.claude) + " mcp " + std::to_string(c.mcp) + " ports " + ports(c.ports) + " editors " +
           editors(c.editors) + " changed " + (c.lastChange ? Fmt::day(*c.lastChange, now) : std::string("?"));
}

// The text starts with a line break, so this one entry prints as a blank line and then the
// sentence.
std::string sharedLine(const SharedPackages& s) {
    // Appended, not "\n" + ...: GCC 12's -Wrestrict misreads that at -O3.
    std::string line = "\nShared: ";
    line.append(std::to_string(s.apps)).append(" ").append(Report::visible(s.group));
    line.append(" apps carry the same ").append(std::to_string(s.packages)).append(" packages: today ");
    line.append(Fmt::bytes(s.today)).append(", one copy ").append(Fmt::bytes(s.shared));
    return line;
}

}  // namespace

std::vector<std::string> projectsReportLines(const std::vector<ProjectCard>& cards, const SharedLookup& shared,
                                             Date now) {
    std::vector<std::string> lines;
    for (const auto& card : cards) {
        lines.push_back(cardLine(card, now));
        for (const auto& app : card.apps)
            lines.push_back("    " + Report::pad(app.name, 28) + " " + Report::pad(Fmt::bytes(app.build), 8) + " " +
                            (app.running ? "running" : "idle"));
    }
    for (const auto& card : cards) {
        // A card of two applications is passed over before the lookup is asked; one of three gets
        // a line only if the lookup returns a value.
        if (card.apps.size() < 3) continue;
        if (auto s = shared(card)) lines.push_back(sharedLine(*s));
    }
    return lines;
}

bool projectsReport() {
    // Set before the scanner, the probes and the monitor are built, so it already holds for all of
    // them.
    rendering = true;
    if (!Report::homeIsFolder(FS::home())) return false;
    std::vector<std::string> silent;
    std::vector<CleanItem> findings;
    UnreadableFolders unreadable;
    {
        // The scanner lives only in this block: what the report needs is taken out before it is
        // destroyed, ahead of the process sample.
        Scanner scanner;
        silent = scanner.input().machine.leftOut;
        findings = scanner.run([](const ScanProgress&) {});
        unreadable = scanner.unreadableFolders();
    }
    LiveProbes probes([] { return ActiveWindow::pid(); },
                   [] { return SessionFacts::current(SystemClock::shared()); });
    MonitorCore monitor(SystemClock::shared(), nullptr, nullptr, probes);
    monitor.sampleForTools(1.0);
    // Without a snapshot there is nothing to build cards from, but the folders left out or
    // unreadable are still reported and the run counts as a success.
    if (!monitor.snapshot()) {
        Report::leftOut(silent, FS::home());
        Report::unreadableFolders(unreadable);
        return true;
    }
    const auto cards = Projects::build(findings, *monitor.snapshot(), monitor.leftovers(),
                                       ProjectFacts::live(monitor.runningApps()));
    const auto lines = projectsReportLines(
        cards, [](const ProjectCard& card) { return Projects::sharedPackages(card); }, SystemClock::shared().now());
    for (const auto& l : lines) Report::line(l);
    Report::leftOut(silent, FS::home());
    Report::unreadableFolders(unreadable);
    return true;
}

}  // namespace kestrova::Tools
