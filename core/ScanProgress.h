#pragma once

#include "platform/Quitting.h"

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

namespace kestrova {

struct ScanProgress {
    enum class Stage : int { finding = 0, measuring = 1 };
    static std::optional<Stage> stageFromRaw(int raw) {
        if (raw == 0 || raw == 1) return static_cast<Stage>(raw);
        return std::nullopt;
    }

    Stage stage = Stage::finding;
    int checked = 0;  // folders checked by the build-folder walk
    int done = 0;     // rows sized so far
    int total = 0;    // rows to size
    std::string label = "Looking for caches and build folders";
    std::int64_t found = 0;  // bytes of sized, offered, unlocked rows

    bool operator==(const ScanProgress&) const = default;
};

// The cancel flag of one long file-system job, shared by reference between
// its owner and its workers. It moves once from clear to cancelled; the
// application's quit cancels every one.
class ScanToken {
public:
    ScanToken() = default;
    ScanToken(const ScanToken&) = delete;
    ScanToken& operator=(const ScanToken&) = delete;

    void cancel() {
        std::lock_guard lock(mutex_);
        cancelled_ = true;
    }
    bool isCancelled() const {
        if (Quitting::begun()) return true;
        std::lock_guard lock(mutex_);
        return cancelled_;
    }

private:
    mutable std::mutex mutex_;
    bool cancelled_ = false;
};

}  // namespace kestrova
