/*
 * Samples the machine, gathers the monitor's readings into a plain value and prints them as a text
 * report. speedReport runs the steps in order: it samples, has speedFacts copy the monitor's state
 * into a SpeedFacts, adds the advisor's suggestions itself, and passes the result to
 * speedReportLines. That last function works from the SpeedFacts alone, so the text can be
 * produced from hand-made facts without a live monitor. Sampling has to come first, because
 * speedFacts reads what the monitor already holds and triggers no measurement.
 */
#include "tools/SpeedReport.h"

#include "app/Advisor.h"
#include "app/Rec.h"
#include "app/SwapText.h"
#include "core/DiskInfo.h"
#include "core/Environment.h"
#include "core/Fmt.h"
#include "core/Num.h"
#include "core/Rendering.h"
#include "core/Support.h"
#include "engine/storage/History.h"
#include "engine/monitor/Probe.h"
#include "engine/monitor/ProbeSource.h"
#include "platform/desktop/ActiveWindow.h"
#include "platform/desktop/SessionFacts.h"
#include "tools/Report.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace kestrova::Tools {

namespace {

using Report::kDot;

// A share that is not a number (no processors counted, a broken counter)
// prints as nothing used rather than reaching an integer conversion.
double finite(double v) { return std::isfinite(v) ? v : 0; }

// Gives the part of the whole machine that `cores` busy processors make up: 1.5 of 6 is 1.5 / 6 *
// 100 = 25. The division is done in double, so a machine count of 0 yields infinity or NaN, which
// finite turns into 0.
std::string share(double cores, std::int64_t machineCores) {
    return Fmt::percent(finite(cores / static_cast<double>(machineCores) * 100));
}

// Joins numbers as "[12, 15]". An empty vector gives "[]", so the column after "pids" is never
// blank.
template <typename T>
std::string list(const std::vector<T>& values) {
    std::string out = "[";
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i > 0) out += ", ";
        out += std::to_string(values[i]);
    }
    return out + "]";
}

std::string summary(const Vitals& v, Date now) {
    // "-1" marks a reading that does not exist, which keeps it apart from an idle processor at 0.
    // A reading that exists but is not finite prints as 0.
    const std::string cpu = v.cpu ? Num::fixed(finite(*v.cpu), 0) : "-1";
    // Compression is named only where zram or zswap is in use.
    const std::string compressed = SwapText::takes(v.swapPlaces.compressor, v.compressed);
    // The compression part brings its own separator, so leaving it out does not put two dots in a
    // row.
    return "Processor " + cpu + "% busy" + kDot + "memory " + std::to_string(v.freePercent) +
           "% free, pressure " + std::to_string(v.pressure) + kDot +
           (compressed.empty() ? std::string() : compressed + kDot) +
           "swap " + Fmt::bytes(v.swapUsed) + " of " + Fmt::bytes(v.swapTotal) +
           SwapText::where(v.swapPlaces) + kDot + "written " + Fmt::bytes(v.swappedOut) + kDot + "up " +
           std::to_string(v.uptimeDays(now)) + " days" + kDot + "thermal " + std::to_string(v.thermal);
}

// Adds the indented process lines under one application. The limit of 12 is taken from the pid
// list before the lookup, so a pid the snapshot lacks still uses up one of the places: 14 pids
// with 2 of the first 12 missing print 10 lines.
void processLines(const AppUsage& app, const Snapshot& snap, std::vector<std::string>& lines) {
    const std::size_t n = std::min<std::size_t>(app.pids.size(), 12);
    for (std::size_t i = 0; i < n; ++i) {
        const auto it = snap.procs.find(app.pids[i]);
        if (it == snap.procs.end()) continue;
        const ProcRecord& p = it->second;
        lines.push_back("      " + std::to_string(p.pid) + " ppid " + std::to_string(p.ppid) + " resp " +
                        std::to_string(p.responsible) + " " + Fmt::bytes(p.footprint) + " " +
                        Report::visible(p.name) + " | " + Report::tail(p.exe, 60));
    }
}

}  // namespace

// Copies the monitor's readings by value, so the facts stay as they were at this moment.
// `suggestions` is left empty for the caller to fill.
SpeedFacts speedFacts(const MonitorCore& monitor, std::int64_t cores, Date now, bool debug,
                      const UpdateLookup& pending) {
    SpeedFacts f;
    f.vitals = monitor.vitals();
    f.apps = monitor.apps();
    f.leftovers = monitor.leftovers();
    f.snapshot = monitor.snapshot();
    f.slow = monitor.slowApps();
    f.cores = cores;
    f.now = now;
    f.debug = debug;
    // Points into the copy held by `f`, which outlives the loop. It is null when the monitor has
    // no snapshot, and `pending` is still called then, so a lookup must cope with null.
    const Snapshot* snap = f.snapshot ? &*f.snapshot : nullptr;
    for (const auto& app : f.apps) {
        const auto facts = Browsers::App::of(app);
        if (!Browsers::isBrowser(facts)) continue;
        // A browser with no waiting update adds nothing, so `updates` can be shorter than the list
        // of browsers.
        if (auto update = pending(facts, snap)) f.updates.push_back({app.name, std::move(*update)});
    }
    return f;
}

// Builds the report from top to bottom. Headings begin with "\n" to leave a blank line above them,
// so one element of the result can cover two printed lines.
std::vector<std::string> speedReportLines(const SpeedFacts& f) {
    using Report::pad;
    std::vector<std::string> lines;
    lines.push_back(summary(f.vitals, f.now));

    lines.push_back("\n== By processor ==");
    // Takes the first 12 as they come. Nothing is sorted here, so the heading holds because the
    // monitor delivers its applications busiest first.
    for (std::size_t i = 0; i < f.apps.size() && i < 12; ++i) {
        const auto& a = f.apps[i];
        lines.push_back(pad(share(a.cores, f.cores), 9) + " " + pad(Fmt::bytes(a.memory), 8) + " " +
                        pad(std::to_string(a.pids.size()), 4) + " " + pad(a.name, 34) + " " +
                        (MonitorCore::isKept(a) ? "kept" : "") + " " + (a.isFront ? "front" : ""));
    }

    lines.push_back("\n== By memory ==");
    // Sorts a copy, since the facts are const and their own order is the one by processor. The
    // stable sort keeps that order among applications of equal memory, so the busier one comes
    // first.
    std::vector<AppUsage> byMemory = f.apps;
    std::stable_sort(byMemory.begin(), byMemory.end(),
                     [](const AppUsage& a, const AppUsage& b) { return a.memory > b.memory; });
    for (std::size_t i = 0; i < byMemory.size() && i < 10; ++i) {
        const auto& a = byMemory[i];
        lines.push_back(pad(Fmt::bytes(a.memory), 9) + " " + pad(a.name, 34) + " started " +
                        (a.started ? Fmt::day(*a.started, f.now) : std::string("?")));
        // The process lines need the snapshot as well as the debug flag, because the application
        // holds just the pids and the details are looked up there.
        if (f.debug && f.snapshot) processLines(a, *f.snapshot, lines);
    }

    lines.push_back("\n== Leftovers ==");
    for (const auto& l : f.leftovers)
        lines.push_back(std::to_string(l.id) + " " + pad(l.label, 24) + " " + pad(l.project, 24) + " " +
                        Fmt::age(l.started, f.now) + " " + Fmt::bytes(l.memory) + " pids " + list(l.pids));

    lines.push_back("\n== Slow in the background ==");
    for (const auto& a : f.slow) lines.push_back(Report::visible(a.name) + " " + share(a.cores, f.cores));
    for (const auto& u : f.updates) {
        // Appended, not "\n" + ...: GCC 12's -Wrestrict misreads that at -O3.
        std::string line = "\n";
        // Names and versions pass through Report::visible before printing. An update with no known
        // start prints "?" for its date.
        line.append(Report::visible(u.name)).append(": update ").append(Report::visible(u.update.version));
        line.append(" waiting since ").append(u.update.since ? Fmt::dayMonth(*u.update.since) : "?");
        lines.push_back(std::move(line));
    }

    lines.push_back("\n== Suggestions (no disk scan) ==");
    for (const auto& s : f.suggestions)
        lines.push_back(std::string("[") + (s.now ? "now" : "later") + "] [" + s.label + "] " +
                        Report::visible(s.title) + kDot + Report::visible(s.why) + kDot + Report::visible(s.effect));
    return lines;
}

bool speedReport() {
    rendering = true;
    // The probes are declared before the monitor that is built on them. Locals are destroyed in
    // reverse order, so they outlive it.
    LiveProbes probes([] { return ActiveWindow::pid(); },
                   [] { return SessionFacts::current(SystemClock::shared()); });
    MonitorCore monitor(SystemClock::shared(), nullptr, nullptr, probes);
    monitor.sampleForTools(3.0);
    // Read once, after the sampling, and used for both the facts and the advisor, so ages in the
    // tables and in the suggestions are measured from the same moment.
    const Date now = SystemClock::shared().now();
    SpeedFacts facts =
        speedFacts(monitor, Probe::cores(), now, std::getenv("BW_DEBUG") != nullptr,
                   [](const Browsers::App& app, const Snapshot* snap) { return Browsers::pendingUpdate(app, snap); });

    // The advisor without a findings scan: the disk reading alone. The
    // history is only read (its snoozes, the reminder), and only when it
    // exists: the report writes nothing, not even the support folder.
    std::unique_ptr<History> history;
    if (Support::folder().open(false))
        history = std::make_unique<History>(Support::folder(), SystemClock::shared(), Saving::off);
    // The inputs hold plain pointers to the monitor and the history and own neither. Both live
    // until the end of this function, past the advisor's call. The history pointer is null when
    // the support folder could not be opened.
    Advisor::Inputs inputs;
    inputs.now = now;
    inputs.cores = facts.cores;
    inputs.free = DiskInfo::of(Environment::read().home).available;
    inputs.monitor = &monitor;
    inputs.history = history.get();
    // The suggestions keep the advisor's order. They have to be added before speedReportLines
    // runs, as the facts are its sole source.
    for (const Rec& rec : Advisor::recommendations(inputs))
        facts.suggestions.push_back(
            {rec.now, std::string(RecReasonInfo::label(rec.reason)), rec.title, rec.why, rec.effect});
    for (const auto& l : speedReportLines(facts)) Report::line(l);
    // A missing reading is printed as a placeholder or left out, so no path here gives false.
    return true;
}

}  // namespace kestrova::Tools
