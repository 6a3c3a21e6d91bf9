/*
 * Turns a HistoryData into compact JSON text and back. Writing first checks that the times are
 * finite, then builds an object whose keys keep a fixed order. Reading parses strictly, fills a
 * fresh HistoryData section by section and hands it out only when they have all passed, so a
 * caller never gets a half-read history. Both directions spell the same key names, so a key
 * renamed in one must be renamed in the other.
 */
#include "engine/storage/HistoryData.h"

#include "engine/storage/HistoryJson.h"

#include <cmath>

namespace kestrova {

using HistoryJson::In;
using HistoryJson::Out;

namespace {

// JSON has no form for NaN or infinity: the library would write null, which the time reader
// refuses, and the whole file would then fail to decode.
bool finite(Date d) { return std::isfinite(d); }

bool finiteTimes(const GrowthReport& g) {
    if (!finite(g.made)) return false;
    for (const auto& d : g.days)
        if (!finite(d.date)) return false;
    return true;
}

// Covers the times in the optional sections too, when they are present. A new time field has to be
// added here as well, or a bad value in it gets past the check in encode().
bool finiteTimes(const HistoryData& h) {
    for (const auto& s : h.samples)
        if (!finite(s.date)) return false;
    for (const auto& c : h.cleans)
        if (!finite(c.date)) return false;
    for (const auto& [k, v] : h.snoozed)
        if (!finite(v)) return false;
    for (const auto& [k, v] : h.alerted)
        if (!finite(v)) return false;
    if (h.growth && !finiteTimes(*h.growth)) return false;
    if (h.restartReminder && !finite(*h.restartReminder)) return false;
    if (h.cacheClears)
        for (const auto& [k, v] : *h.cacheClears)
            if (!finite(v.date)) return false;
    if (h.fastRefill)
        for (const auto& [k, v] : *h.fastRefill)
            if (!finite(v)) return false;
    return true;
}

Out timeMap(const std::map<std::string, Date>& map) {
    Out o = Out::object();
    for (const auto& [k, v] : map) o[k] = v;
    return o;
}

// A null `json` (key missing) fails, which is what makes "snoozed" and "alerted" required. On a
// bad entry `out` is left partly filled, so callers must drop it on false.
bool timeMapFrom(const In* json, std::map<std::string, Date>& out) {
    if (!json || !json->is_object()) return false;
    out.clear();
    for (auto it = json->begin(); it != json->end(); ++it) {
        Date d = 0;
        if (!HistoryJson::time(it.value(), d)) return false;
        out.emplace(it.key(), d);
    }
    return true;
}

bool sampleFrom(const In& j, FreeSample& s) {
    return HistoryJson::time(j, "date", s.date) && HistoryJson::bytes(j, "free", s.free) &&
           HistoryJson::bytes(j, "swap", s.swap);
}

bool cleanFrom(const In& j, CleanRecord& c) {
    return HistoryJson::time(j, "date", c.date) && HistoryJson::bytes(j, "freed", c.freed) &&
           HistoryJson::text(j, "label", c.label);
}

bool clearFrom(const In& j, CacheClear& c) {
    if (!HistoryJson::time(j, "date", c.date) || !HistoryJson::bytes(j, "size", c.size)) return false;
    // Files written before snapshots were told apart have no "kept".
    const In* kept = HistoryJson::member(j, "kept");
    // Absent or null leaves `kept` at its default of 0, while a present value must pass the same
    // range check as the other byte counts.
    return !kept || kept->is_null() || HistoryJson::bytes(*kept, c.kept);
}

}  // namespace

std::optional<std::string> HistoryData::encode() const {
    // Refuses before anything is built, so one bad time yields no text at all rather than a file
    // that cannot be read back.
    if (!finiteTimes(*this)) return std::nullopt;
    Out o = Out::object();
    Out samplesJson = Out::array();
    for (const auto& s : samples) {
        Out e = Out::object();
        e["date"] = s.date;
        e["free"] = s.free;
        e["swap"] = s.swap;
        samplesJson.push_back(std::move(e));
    }
    o["samples"] = std::move(samplesJson);
    Out cleansJson = Out::array();
    for (const auto& c : cleans) {
        Out e = Out::object();
        e["date"] = c.date;
        e["freed"] = c.freed;
        e["label"] = c.label;
        cleansJson.push_back(std::move(e));
    }
    o["cleans"] = std::move(cleansJson);
    o["snoozed"] = timeMap(snoozed);
    o["alerted"] = timeMap(alerted);
    if (growth) o["growth"] = toJson(*growth);
    if (restartReminder) o["restartReminder"] = *restartReminder;
    if (cacheClears) {
        Out m = Out::object();
        for (const auto& [id, c] : *cacheClears) {
            Out e = Out::object();
            e["date"] = c.date;
            e["size"] = c.size;
            // Zero is left out because clearFrom() reads a missing "kept" as 0: a clear with size
            // 300 and kept 0 is stored as just its date and size, and comes back equal.
            if (c.kept != 0) e["kept"] = c.kept;
            m[id] = std::move(e);
        }
        o["cacheClears"] = std::move(m);
    }
    if (fastRefill) o["fastRefill"] = timeMap(*fastRefill);
    // The indent of -1 puts the text on a single line, and line breaks inside labels are escaped;
    // the kept-aside file, which holds one history per line, depends on that. An exception while
    // dumping becomes an empty result, like a bad time.
    try {
        // Invalid UTF-8 in a label must not stop every later save.
        return o.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    } catch (...) {
        return std::nullopt;
    }
}

std::optional<HistoryData> HistoryData::decode(std::string_view bytes) {
    const auto parsed = StrictJson::parse(bytes);
    if (!parsed || !parsed->is_object()) return std::nullopt;
    const In& json = *parsed;
    HistoryData h;
    // A missing key arrives here as a null pointer, which listFrom() refuses, so "samples" and
    // "cleans" must be present even when they are empty arrays.
    if (!HistoryJson::listFrom(HistoryJson::member(json, "samples"), h.samples, sampleFrom))
        return std::nullopt;
    if (!HistoryJson::listFrom(HistoryJson::member(json, "cleans"), h.cleans, cleanFrom)) return std::nullopt;
    if (!timeMapFrom(HistoryJson::member(json, "snoozed"), h.snoozed)) return std::nullopt;
    if (!timeMapFrom(HistoryJson::member(json, "alerted"), h.alerted)) return std::nullopt;
    // Optional keys: absent is fine, but a present value must be well formed.
    // An explicit null counts as absent.
    if (const In* g = HistoryJson::member(json, "growth"); g && !g->is_null()) {
        // Read into a local first, so `h.growth` is set only from a report that was read in full.
        GrowthReport report;
        if (!fromJson(*g, report)) return std::nullopt;
        h.growth = std::move(report);
    }
    if (const In* r = HistoryJson::member(json, "restartReminder"); r && !r->is_null()) {
        Date d = 0;
        if (!HistoryJson::time(*r, d)) return std::nullopt;
        h.restartReminder = d;
    }
    if (const In* c = HistoryJson::member(json, "cacheClears"); c && !c->is_null()) {
        if (!c->is_object()) return std::nullopt;
        std::map<std::string, CacheClear> clears;
        for (auto it = c->begin(); it != c->end(); ++it) {
            CacheClear clear;
            if (!clearFrom(it.value(), clear)) return std::nullopt;
            clears.emplace(it.key(), clear);
        }
        // An empty object gives a present but empty map, not an absent one. The two compare as
        // different, and the merge treats them differently.
        h.cacheClears = std::move(clears);
    }
    if (const In* f = HistoryJson::member(json, "fastRefill"); f && !f->is_null()) {
        std::map<std::string, Date> marks;
        if (!timeMapFrom(f, marks)) return std::nullopt;
        h.fastRefill = std::move(marks);
    }
    return h;
}

}  // namespace kestrova
