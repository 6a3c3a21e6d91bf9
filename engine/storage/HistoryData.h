#pragma once

#include "core/Clock.h"
#include "engine/storage/GrowthRecords.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrova {

// One reading of free space.
struct FreeSample {
    Date date = 0;
    std::int64_t free = 0;  // bytes available on the home folder's volume
    std::int64_t swap = 0;  // bytes of swap in use at the same moment
    bool operator==(const FreeSample&) const = default;
};

// One finished clean.
struct CleanRecord {
    Date date = 0;
    std::int64_t freed = 0;  // at least 1
    std::string label;
    bool operator==(const CleanRecord&) const = default;
};

// The last clearing of one refill-tracked finding.
struct CacheClear {
    Date date = 0;
    std::int64_t size = 0;  // what clearing it freed
    std::int64_t kept = 0;  // what a snapshot held of it besides; "kept", absent when 0
    std::int64_t bytes() const { return size + kept; }
    bool operator==(const CacheClear&) const = default;
};

// The whole content of "history.json". The first four fields are required
// when reading; the optional ones are left out of the file while absent.
struct HistoryData {
    std::vector<FreeSample> samples;      // oldest first
    std::vector<CleanRecord> cleans;      // in the order recorded
    std::map<std::string, Date> snoozed;  // recommendation id -> end of its snooze
    std::map<std::string, Date> alerted;  // alert key -> when it last went out
    std::optional<GrowthReport> growth;
    std::optional<Date> restartReminder;
    std::optional<std::map<std::string, CacheClear>> cacheClears;  // finding id -> last clearing
    std::optional<std::map<std::string, Date>> fastRefill;         // finding id -> when seen refilling fast

    bool operator==(const HistoryData&) const = default;

    // Compact JSON; none when a value cannot be written (a time that is not
    // a finite number).
    std::optional<std::string> encode() const;
    // None when the bytes are not the history's JSON form at every level;
    // keys the form does not name are ignored.
    static std::optional<HistoryData> decode(std::string_view bytes);
};

}  // namespace kestrova
