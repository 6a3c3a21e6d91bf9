// The Homebrew row: its own clean-up command, sized by a dry run of it.
#include "engine/cleanup/CatalogueSources.h"

#include "core/Num.h"
#include "platform/Shell.h"
#include "core/Text.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>

namespace kestrova {

namespace {

// The set is fixed and independent of the locale, and a plain char can be passed without the cast
// std::isdigit needs below.
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// Units count in powers of 1024, so "1.5GB" becomes 1.5 * 1073741824 = 1610612736 bytes.
double multiplier(std::string_view unit) {
    if (unit == "KB") return 1024.0;
    if (unit == "MB") return 1048576.0;
    if (unit == "GB") return 1073741824.0;
    if (unit == "TB") return 1099511627776.0;
    return 1.0;  // "B", and anything else
}

}  // namespace

std::vector<Candidate> HomebrewSource::rows(const SourceInput& in) const {
    if (!in.brew) return {};
    const std::string brew = *in.brew;
    const auto slash = brew.rfind('/');
    // For "/opt/homebrew/bin/brew" the folder is "/opt/homebrew/bin" and the prefix
    // "/opt/homebrew", so the row reveals "/opt/homebrew/Cellar".
    const std::string prefix =
        Text::replaceAll(slash == std::string::npos ? std::string() : brew.substr(0, slash), "/bin", "");
    Candidate c;
    c.id = "brew";
    c.tier = Tier::safe;
    c.name = "Homebrew leftovers";
    c.location = "brew cleanup --prune=all";
    c.note = "Old versions and installer downloads";
    c.removal = Removal::command({brew, "cleanup", "--prune=all"});
    c.reveal = {prefix + "/Cellar"};
    c.minSize = 20 * MB;
    // The measurement can run after rows() has returned, so the lambda holds its own copy of the
    // path.
    c.measure = Measure::with([brew] { return HomebrewSource::dryRun(brew); });
    c.cacheKind = CacheKind::leftover;
    return {c};
}

std::optional<std::int64_t> HomebrewSource::dryRun(const std::string& brew) {
    // These are the arguments of the row's removal command plus -n, so the estimate describes the
    // same clean-up without performing it.
    const Shell::Output out = Shell::run(brew, {"cleanup", "--prune=all", "-n"}, 90);
    return estimate(out.text);  // the exit status does not matter
}

// Matches "approximately ([0-9.]+)\s*([KMGT]?B)" at its first place.
std::optional<std::int64_t> HomebrewSource::estimate(std::string_view output) {
    static constexpr std::string_view phrase = "approximately ";
    // A phrase not followed by a number and a unit is passed over and the search resumes one
    // character further on. The first complete match decides the result.
    for (std::size_t at = output.find(phrase); at != std::string_view::npos;
         at = output.find(phrase, at + 1)) {
        std::size_t i = at + phrase.size();
        const std::size_t numberStart = i;
        while (i < output.size() && (std::isdigit(static_cast<unsigned char>(output[i])) || output[i] == '.'))
            ++i;
        if (i == numberStart) continue;
        const std::string_view number = output.substr(numberStart, i - numberStart);
        while (i < output.size() && isBlank(output[i])) ++i;
        // The prefix letter is optional but the B is not: "512B" gives the unit "B", "45.2MB"
        // gives "MB", and "3M" is no match.
        std::size_t unitStart = i;
        if (i < output.size() && std::string_view("KMGT").find(output[i]) != std::string_view::npos) ++i;
        if (i >= output.size() || output[i] != 'B') continue;
        const std::string_view unit = output.substr(unitStart, i + 1 - unitStart);

        auto value = Num::parseDouble(number);
        if (!value) {
            // Well-formed but beyond a double's range: huge, or too small to count.
            if (std::count(number.begin(), number.end(), '.') > 1 || number == ".") return std::nullopt;
            // Only the digits before the point tell the two cases apart. A nonzero digit there
            // means too large, and the infinity becomes the 64-bit maximum below; otherwise the
            // number is a tiny fraction and counts as 0.
            const std::string_view whole = number.substr(0, number.find('.'));
            value = whole.find_first_not_of('0') != std::string_view::npos ? HUGE_VAL : 0.0;
        }
        const double bytes = multiplier(unit) * *value;
        if (std::isnan(bytes)) return std::nullopt;
        // Beyond 64 bits (or infinite) cannot be a real estimate; keep it defined.
        if (bytes >= 9223372036854775807.0) return std::numeric_limits<std::int64_t>::max();
        if (bytes <= 0) return 0;
        // The checks above leave a positive value within range, so the cast is defined. It drops
        // the fraction: "1.1KB" is 1126.4 and gives 1126.
        return static_cast<std::int64_t>(bytes);
    }
    return std::nullopt;
}

}  // namespace kestrova
