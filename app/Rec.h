#pragma once

#include "app/ModelRecords.h"
#include "core/Palette.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrova {

// Why a recommendation shows; drives its tag.
enum class RecReason { slow, memory, disk, wait, snoozed };

namespace RecReasonInfo {
std::string_view label(RecReason r);
std::string_view symbol(RecReason r);
Color fg(RecReason r);  // the tag's text
Color bg(RecReason r);  // the tag's fill
}  // namespace RecReasonInfo

// What running a recommendation does. Two actions are equal when they are
// the same kind with equal payloads (the finding ids in order).
struct RecAction {
    enum class Kind { quit, relaunch, freeItems, open, stopLeftovers, restart, clearCaches };

    Kind kind = Kind::restart;
    std::string app;                 // quit, relaunch: the application id
    std::vector<std::string> items;  // freeItems: finding ids
    Tab tab = Tab::home;             // open

    static RecAction quit(std::string app) { return {Kind::quit, std::move(app), {}, Tab::home}; }
    static RecAction relaunch(std::string app) { return {Kind::relaunch, std::move(app), {}, Tab::home}; }
    static RecAction freeItems(std::vector<std::string> ids) { return {Kind::freeItems, {}, std::move(ids), Tab::home}; }
    static RecAction open(Tab tab) { return {Kind::open, {}, {}, tab}; }
    static RecAction stopLeftovers() { return {Kind::stopLeftovers, {}, {}, Tab::home}; }
    static RecAction restart() { return {Kind::restart, {}, {}, Tab::home}; }
    static RecAction clearCaches() { return {Kind::clearCaches, {}, {}, Tab::home}; }

    bool operator==(const RecAction& o) const;
};

// What a recommendation gives back.
struct RecImpact {
    enum class Kind { cpu, memory, disk, swap };

    Kind kind = Kind::swap;
    std::string id;           // cpu: an application id; memory: one, or "leftovers"
    std::int64_t bytes = 0;   // disk

    static RecImpact cpu(std::string app) { return {Kind::cpu, std::move(app), 0}; }
    static RecImpact memory(std::string id) { return {Kind::memory, std::move(id), 0}; }
    static RecImpact disk(std::int64_t bytes) { return {Kind::disk, {}, bytes}; }
    static RecImpact swap() { return {Kind::swap, {}, 0}; }

    bool operator==(const RecImpact& o) const;
};

// One fix proposed for the machine's speed or disk. Built with designated
// initializers in field order; the six fields with a value here may be left
// out. `id` is the key snoozes, fix states, the failed marker and the
// two-click key "rec:<id>" use.
struct Rec {
    std::string id{};
    bool now = false;  // act now, else it can wait
    RecReason reason = RecReason::wait;
    std::string title{};
    std::string why{};
    std::string effect{};
    std::string tip{};
    std::string actionLabel{};
    std::string shortLabel{};
    std::string busyLabel{};  // empty for actions that only open something
    std::string doneLabel{};
    std::string doneChip{};
    bool safe = false;  // loses nothing; may run in the batch of safe fixes
    std::optional<std::string> caveat{};
    bool arm = false;  // needs a second click
    std::string symbol{};
    Color tint{};
    std::optional<std::string> appPath{};
    RecImpact impact{};
    double cpuShare = 0;      // percent of the whole processor
    std::int64_t memory = 0;  // bytes
    RecAction action{};

    bool operator==(const Rec&) const = default;
};

}  // namespace kestrova
