/*
 * Turns project cards into what the screen says and offers: totals, the order of rows, chips,
 * status words, the action and its texts. The functions keep no state between calls; the time and
 * whether a scan is done are passed in. The status and the action are each decided in one place
 * from the card, and the pill, its sentence and the buttons follow from them. The last functions
 * link a card to the cleanup: which findings to free, and which applications that frees.
 */
#include "ui/projects/ProjectsText.h"

#include "core/Fmt.h"
#include "core/Text.h"
#include "ui/design/Words.h"

#include <QTextBoundaryFinder>

#include <algorithm>
#include <map>

namespace kestrova::ProjectsText {

namespace {

// Changes an ASCII letter only; any other first byte, such as part of a UTF-8 character, is left
// alone.
std::string capitalizedFirst(std::string text) {
    if (!text.empty() && text[0] >= 'a' && text[0] <= 'z') text[0] = static_cast<char>(text[0] - 'a' + 'A');
    return text;
}

std::string lower(std::string text) {
    for (auto& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

std::string join(const std::vector<std::string>& parts, const std::string& by) {
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i) out += by;
        out += parts[i];
    }
    return out;
}

// The suffixes carry their own leading space, and zero takes the plural: "0 leftovers".
std::string plural(std::int64_t n, const std::string& one, const std::string& many) {
    return std::to_string(n) + (n == 1 ? one : many);
}

constexpr const char* deletionNote = "Deletes node_modules and build output. The next install and build bring them back.";

}  // namespace

// ---- The screen.

std::int64_t memoryTotal(const ProjectCard& card) {
    // card.memory has to leave the leftover trees out, or they would be counted twice.
    std::int64_t total = card.memory;
    for (const auto& tree : card.leftovers) total += tree.memory;
    return total;
}

// Sums for the header and maximums for the bars in one pass. Cards of 300 and 500 MB give a memory
// of 800 and a maxMem of at least 500. Leftovers are counted as trees, not as cards or single
// processes.
Figures figures(const std::vector<ProjectCard>& cards) {
    Figures f;
    for (const auto& card : cards) {
        if (card.running) ++f.running;
        f.leftovers += static_cast<std::int64_t>(card.leftovers.size());
        const std::int64_t memory = memoryTotal(card);
        f.memory += memory;
        f.build += card.build;
        f.maxMem = std::max(f.maxMem, memory);
        f.maxBuild = std::max(f.maxBuild, card.build);
    }
    return f;
}

// Compact cards can share a row. The card of older projects counts as one however many
// applications it lists.
bool isCompact(const ProjectCard& card) { return card.apps.size() < 3 || card.isOlder; }

// Gives rows of indexes into the cards, in the cards' own order. Compact cards wait until there
// are two; a wide card takes a row alone. For compact, wide, compact, compact the result is {0},
// {1}, {2, 3}.
std::vector<std::vector<std::size_t>> rows(const std::vector<ProjectCard>& cards) {
    std::vector<std::vector<std::size_t>> out;
    std::vector<std::size_t> waiting;
    for (std::size_t i = 0; i < cards.size(); ++i) {
        if (isCompact(cards[i])) {
            waiting.push_back(i);
            if (waiting.size() == 2) {
                out.push_back(waiting);
                waiting.clear();
            }
            continue;
        }
        // A single waiting card goes out before the wide one, half a row or not, since pairing it
        // with a later card would change the order.
        if (!waiting.empty()) {
            out.push_back(waiting);
            waiting.clear();
        }
        out.push_back({i});
    }
    if (!waiting.empty()) out.push_back(waiting);
    return out;
}

// The size is checked first, so an empty row is never indexed. Narrower than isCompact: a lone
// card of older projects with five applications is compact but wants no partner.
bool wantsPartner(const std::vector<ProjectCard>& cards, const std::vector<std::size_t>& row) {
    return row.size() == 1 && cards[row[0]].apps.size() <= 2;
}

std::vector<ChipSpec> headerChips(const std::vector<ProjectCard>& cards, bool scanned) {
    const Figures f = figures(cards);
    std::vector<ChipSpec> chips;
    // Shown even at zero, but then without the live mark.
    chips.push_back({std::to_string(f.running) + " running", std::nullopt, ChipStyle::plain, f.running > 0, {}});
    if (f.leftovers >= 1)
        chips.push_back({plural(f.leftovers, " leftover", " leftovers"), "custom.ghost", ChipStyle::warn, false, {}});
    chips.push_back({Fmt::bytes(f.memory) + " memory", "memorychip", ChipStyle::plain, false, {}});
    // Before a scan the sum would be a misleading zero, so the chip says that measuring is still
    // going on.
    chips.push_back({scanned ? Fmt::bytes(f.build) + " build folders" : "Measuring build folders", "shippingbox",
                     ChipStyle::plain, false, {}});
    return chips;
}

bool waiting(bool projectsBusy, bool scanning) { return projectsBusy || scanning; }

std::string waitingLine(bool projectsBusy, bool scanning) {
    return waiting(projectsBusy, scanning) ? "Finding your projects" : "No projects found in your folders yet.";
}

// ---- The shared-packages insight.

std::string insightHeadline(const SharedPackages& s) {
    return Words::number(s.apps) + " " + s.group + " apps carry the same " + std::to_string(s.packages) +
           " packages";
}

std::string insightSecondLine(const SharedPackages& s) {
    // The number word stands inside the sentence here, so it is put in lower case; the headline
    // begins with it and keeps it as it comes.
    return "One shared workspace would keep a single copy instead of " + lower(Words::number(s.apps)) + ".";
}

std::vector<Run> insightExplanation(const SharedPackages& s) {
    // One sentence in pieces: the flag is true for the two paths and false for the words around
    // them, and the spaces sit at the ends of the pieces.
    return {
        {"List the " + lower(Words::number(s.apps)) + " apps in one workspace file at ", false},
        {s.group + "/", true},
        {". npm, pnpm and bun all support it. Shared packages then install once in ", false},
        {s.group + "/node_modules", true},
        {" and each app keeps only its own.", false},
    };
}

double sharedFraction(const SharedPackages& s) {
    // The lower bound of 1 avoids dividing by zero when nothing was measured. 690 of 1,930 MB
    // gives about 0.36.
    return static_cast<double>(s.shared) / static_cast<double>(std::max<std::int64_t>(s.today, 1));
}

// A tiny fraction still gets a bar that can be seen. In a space narrower than minBar the result is
// wider than the space.
double barWidth(double width, double fraction) { return std::max(width * fraction, minBar); }

std::string howButton(bool open) { return open ? "Hide" : "Show how"; }

// ---- A card.

std::uint16_t nameHash(const std::string& name) {
    // Each step multiplies by 31, adds a byte and keeps the low 16 bits, so the same name gives
    // the same value every time. "ab" gives 97 * 31 + 98 = 3105.
    std::uint16_t h = 0;
    for (const unsigned char b : name) h = static_cast<std::uint16_t>(h * 31u + b);
    return h;
}

Color accent(const ProjectCard& card) {
    if (card.isOlder) return Palette::slate;
    static constexpr Color colours[] = {Palette::indigo, Palette::orange, Palette::teal,  Palette::amber,
                                        Palette::rose,   Palette::purple, Palette::mint};
    // The 7 has to match the number of colours above. "ab" hashes to 3105, which leaves 4, so its
    // tile is rose. Reordering the list would recolour projects people already know.
    return colours[nameHash(card.name) % 7];
}

QString tileText(const ProjectCard& card) {
    if (card.isOlder) return QString::number(card.apps.size());
    const QString name = QString::fromStdString(card.name);
    // Takes the first whole character as a reader sees it, so a letter with a combining accent or
    // an emoji is not split. An empty name has no next boundary, and the tile stays blank.
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, name);
    const qsizetype end = graphemes.toNextBoundary();
    return end > 0 ? name.left(end).toLower() : QString();
}

int columns(const ProjectCard& card) { return isCompact(card) ? 2 : 3; }

double clampFraction(double fraction) {
    // Written as a negation so that NaN, for which every comparison is false, also ends up as 0.
    if (!(fraction > 0)) return 0;
    return std::min(fraction, 1.0);
}

std::string memoryValue(const ProjectCard& card) {
    const std::int64_t total = memoryTotal(card);
    return total < 1 ? "none" : Fmt::bytes(total);
}

std::string buildValue(const ProjectCard& card, bool scanned) {
    // Without a scan a zero means "not known yet", which must not read as "none".
    if (!scanned) return "\u2026";
    return card.build < 1 ? "none" : Fmt::bytes(card.build);
}

Status status(const ProjectCard& card) {
    // Running comes before leftovers here, while action() looks at leftovers first: a project with
    // both says "Running" and still offers to stop the leftovers.
    if (card.running) return Status::running;
    return card.leftovers.empty() ? Status::idle : Status::leftovers;
}

std::string pillLabel(const ProjectCard& card) {
    switch (status(card)) {
    case Status::running: return "Running";
    case Status::leftovers:
        return plural(static_cast<std::int64_t>(card.leftovers.size()), " leftover", " leftovers");
    case Status::idle: return "Idle";
    }
    return {};
}

std::string statusSentence(const ProjectCard& card, Date now) {
    switch (status(card)) {
    // Two sessions, six ports, Cursor and Zed become "2 Claude sessions, 6 dev servers, Cursor and
    // Zed are working here." Counts go first, then each editor by name.
    case Status::running: {
        std::vector<std::string> parts;
        if (card.claude >= 1)
            parts.push_back(card.claude == 1 ? "a Claude session" : std::to_string(card.claude) + " Claude sessions");
        if (!card.ports.empty())
            parts.push_back(card.ports.size() == 1 ? "a dev server"
                                                   : std::to_string(card.ports.size()) + " dev servers");
        parts.insert(parts.end(), card.editors.begin(), card.editors.end());
        // Running can rest on something not named above, such as an MCP server alone, so there is
        // a general sentence for it.
        if (parts.empty()) return "Something is running in this folder, so its build folders stay.";
        if (parts.size() == 1) {
            // A single part can still stand for several things: "2 Claude sessions" is one part
            // but needs "are".
            const bool one = card.claude < 2 && card.ports.size() < 2;
            return capitalizedFirst(parts[0]) + (one ? " is" : " are") + " working here.";
        }
        // The last part is taken off the list so that it follows "and" instead of a comma.
        const std::string last = parts.back();
        parts.pop_back();
        return capitalizedFirst(join(parts, ", ") + " and " + last) + " are working here.";
    }
    case Status::leftovers: {
        const auto n = static_cast<std::int64_t>(card.leftovers.size());
        return (n == 1 ? std::string("A process is") : std::to_string(n) + " processes are") +
               " still running after the session that started " + (n == 1 ? "it" : "them") + " ended.";
    }
    case Status::idle:
        if (!card.lastChange) return "Nothing is running.";
        return "Nothing is running. Last changed " + Fmt::day(*card.lastChange, now) + ".";
    }
    return {};
}

std::vector<ChipSpec> cardChips(const ProjectCard& card, Date now) {
    const std::string times = "\u00D7";
    std::vector<ChipSpec> chips;
    if (card.claude >= 1)
        chips.push_back({card.claude == 1 ? "Claude" : "Claude " + times + std::to_string(card.claude), "sparkle"});
    if (card.mcp >= 1) chips.push_back({card.mcp == 1 ? "MCP" : "MCP " + times + std::to_string(card.mcp), "powerplug"});
    if (!card.ports.empty()) {
        std::vector<std::string> shown;
        // Lists four ports at most, while the chip's title still goes by the full count. Six ports
        // starting with 3000, 3001, 5173 and 8080 show just those four.
        for (std::size_t i = 0; i < card.ports.size() && i < 4; ++i) {
            // Appended, not added: GCC 12 at -O3 misreads ":" + std::string as an overflow.
            std::string port(":");
            port += std::to_string(card.ports[i]);
            shown.push_back(std::move(port));
        }
        chips.push_back({card.ports.size() == 1 ? "Dev server" : "Dev servers", std::nullopt, ChipStyle::plain, true,
                         join(shown, " ")});
    }
    for (const auto& editor : card.editors) chips.push_back({editor, "chevron.left.forwardslash.chevron.right"});
    // Leftovers with the same label share one chip: two trees called "vite dev" become "vite dev
    // ×2". The map also sorts the labels, so the chips don't move when the trees come in another
    // order.
    std::map<std::string, int> labels;
    for (const auto& tree : card.leftovers) ++labels[tree.label];
    for (const auto& [label, count] : labels)
        chips.push_back({count >= 2 ? label + " " + times + std::to_string(count) : label, "terminal"});
    if (!card.leftovers.empty()) {
        // front() is valid because the list is not empty here. The chip gives the age of the
        // oldest tree.
        Date earliest = card.leftovers.front().started;
        for (const auto& tree : card.leftovers) earliest = std::min(earliest, tree.started);
        chips.push_back({Fmt::age(earliest, now) + " old", "custom.ghost", ChipStyle::warn});
    }
    // The same condition as the idle status, so this chip and the "Idle" pill go together.
    if (!card.running && card.leftovers.empty())
        chips.push_back({card.isOlder ? "Untouched for a month or more" : "Nothing running", "clock"});
    return chips;
}

// ---- A card's action.

Action action(const ProjectCard& card) {
    // The order decides when several apply. Leftovers come first; then idle folders, which can be
    // freed even while another application of the project runs; "Kept" is for a running project
    // whose folders are all in use. An idle project with nothing to free gets no action.
    if (!card.leftovers.empty()) return Action::stop;
    if (card.idleBuild >= 1) return Action::free;
    if (card.running && card.build >= 1) return Action::kept;
    return Action::none;
}

// The model's armed key is compared with this text to see whether a card is armed, so whoever arms
// a card must build the key here.
std::string armKey(const ProjectCard& card) { return "proj:" + card.id; }

std::string stopLabel(const ProjectCard& card) {
    const auto n = card.leftovers.size();
    return n == 1 ? "Stop leftover" : "Stop " + std::to_string(n) + " leftovers";
}

std::string freeRefused(const std::string& name) {
    return "Something runs in " + name + " now, so its build folders stay.";
}

std::string stopToast(const std::string& name, const std::vector<Leftover>& trees) {
    std::int64_t memory = 0;
    // Sums the trees handed in, so the caller decides whether the message covers all of the card's
    // leftovers or some.
    for (const auto& tree : trees) memory += tree.memory;
    const auto n = trees.size();
    return "Stopped " + std::to_string(n) + " leftover " + (n == 1 ? "process" : "processes") + " in " + name + ". " +
           Fmt::bytes(memory) + " of memory back.";
}

std::string freeOffer(const ProjectCard& card) {
    // "Free idle apps" tells the user that part of the project stays. It is used when something
    // runs or there are two or more applications; the card of older projects gets the plain "Free"
    // with the size unless it is running.
    const bool several = card.running || (card.apps.size() >= 2 && !card.isOlder);
    return (several ? "Free idle apps, " : "Free ") + Fmt::bytes(card.idleBuild);
}

std::string freeTip(const ProjectCard& card) {
    std::vector<std::string> idle;
    for (const auto& app : card.apps)
        if (app.itemID) idle.push_back(app.name);
    // Two or more idle applications are named so the user sees what is included, and this text
    // wins over the note on recent changes. With one or none, the button already stands for the
    // whole choice.
    if (idle.size() >= 2) return "Nothing runs in " + join(idle, ", ") + ". " + deletionNote;
    if (card.recentlyChanged) return Text::concat({"You changed this recently, so think twice. ", deletionNote});
    return deletionNote;
}

std::vector<CleanItem> findingsToFree(const ProjectCard& card, const std::vector<CleanItem>& items) {
    // The result keeps the order of items, and an id with no finding any more is left out without
    // a word.
    const std::set<std::string> wanted(card.idleItemIDs.begin(), card.idleItemIDs.end());
    std::vector<CleanItem> out;
    for (const auto& item : items)
        if (wanted.count(item.id)) out.push_back(item);
    return out;
}

std::string cleanLabel(const ProjectCard& card) { return card.name + " build folders"; }

// An item id marks an application as idle, but the set holds application ids, the kind that the
// card's cells look up in the model's freed set.
std::set<std::string> idleApps(const ProjectCard& card) {
    std::set<std::string> out;
    for (const auto& app : card.apps)
        if (app.itemID) out.insert(app.id);
    return out;
}

// Goes from removed item ids back to application ids, so after a clean that removed just some
// folders only those applications count as freed.
std::set<std::string> freedApps(const ProjectCard& card, const std::set<std::string>& removedIDs) {
    std::set<std::string> out;
    for (const auto& app : card.apps)
        if (app.itemID && removedIDs.count(*app.itemID)) out.insert(app.id);
    return out;
}

}  // namespace kestrova::ProjectsText
