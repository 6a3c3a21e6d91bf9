/*
 * Checks what a Notifier hands to its backend: texts, categories, attached data and delivery
 * times, without any real notification service. A recording backend counts the calls and keeps the
 * requests by identifier, so a repeated one replaces the earlier as it would on a desktop. Most
 * tests build a Fixture with a chosen processor count, make one call and compare the request that
 * results. The rest cover the conditions under which nothing is sent, and the local time zone used
 * for reminders.
 */
#include "app/Notifier.h"
#include "tests/support/ScopedTz.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ctime>
#include <limits>
#include <map>

namespace kestrova {
namespace {

// Keeps what a notification service would: the installed categories and,
// by identifier, the requests still pending or shown.
class RecordingBackend final : public NotificationBackend {
public:
    void install(const std::vector<NotificationCategory>& c) override {
        // Counted apart from the stored list, so a test can tell that setup() installed exactly
        // once.
        ++installs;
        categories = c;
    }
    void askPermission() override { ++permissionAsks; }
    void post(const NotificationRequest& request) override {
        // Counts replacements too, so posts can be larger than the number of pending requests.
        ++posts;
        pending.insert_or_assign(request.id, request);
    }

    // Expects exactly one request and returns it by reference. The reference stays valid after
    // another post, but a post with the same id changes what it refers to, so a test asks again
    // after a repeat.
    const NotificationRequest& only(const std::string& id) const {
        EXPECT_EQ(pending.size(), 1u);
        // Static, so that the reference returned after a failed lookup does not dangle; the test
        // then goes on and reports its other mismatches too.
        static const NotificationRequest none;
        auto it = pending.find(id);
        if (it != pending.end()) return it->second;
        ADD_FAILURE() << "no request " << id;
        return none;
    }

    int installs = 0;
    int permissionAsks = 0;
    int posts = 0;
    std::vector<NotificationCategory> categories;
    std::map<std::string, NotificationRequest> pending;
};

Environment plainEnv() {
    Environment e;
    e.home = "/home/u";
    return e;
}

// Differs from the plain environment only in the support override, so a difference in behaviour
// can come from nothing else.
Environment overrideEnv() {
    Environment e = plainEnv();
    e.supportOverride = "/tmp/support";
    return e;
}

// Leaves the bundle ID and the accessory flag at their defaults; tests that depend on them set
// them afterwards.
AppUsage app(const std::string& id, const std::string& name, double cores = 0, std::int64_t memory = 0) {
    AppUsage a;
    a.id = id;
    a.name = name;
    a.cores = cores;
    a.memory = memory;
    return a;
}

struct Fixture {
    // The processor count goes in as a function, and the lambda copies the number, so it does not
    // depend on the constructor's argument staying alive.
    explicit Fixture(std::int64_t cores = 8, const Environment& env = plainEnv())
        : notifier(
              &backend, true, [cores] { return cores; }, env) {}
    // Must be declared before the notifier, which receives its address: members are built in this
    // order and destroyed in reverse.
    RecordingBackend backend;
    Notifier notifier;
};

TEST(Notifier, OneAccessoryAppHasNothingToSave) {
    Fixture f;
    AppUsage a = app("/Applications/Bar.app", "Bar", 3.0);
    // The flag alone decides the second sentence: the application uses 3 of 8 cores, yet no share
    // is mentioned.
    a.accessory = true;
    f.notifier.slow({a});
    const auto& r = f.backend.only("slow");
    EXPECT_EQ(r.title, "Your computer is slowing down");
    EXPECT_EQ(r.body, "Bar is keeping the processor busy in the background. It has nothing to save.");
    EXPECT_EQ(r.category, std::optional<std::string>("slow1"));
    EXPECT_EQ(r.info, (NotificationInfo{{"apps", std::vector<std::string>{"/Applications/Bar.app"}}}));
    EXPECT_FALSE(r.at);
}

TEST(Notifier, TwoAppsThatSaveNothing) {
    Fixture f;
    AppUsage a = app("a", "Weather", 1.0);
    // Neither application is an accessory here; their bundle IDs are enough to count them as
    // having nothing to save.
    a.bundleID = "com.apple.weather";
    AppUsage b = app("b", "Settings", 1.0);
    b.bundleID = "com.apple.systempreferences";
    f.notifier.slow({a, b});
    const auto& r = f.backend.only("slow");
    EXPECT_EQ(r.body,
              "Weather and Settings are keeping the processor busy in the background. "
              "Neither has anything to save.");
    EXPECT_EQ(r.category, std::optional<std::string>("slow2"));
}

TEST(Notifier, TwoAppsOfWhichOneHasWorkToSave) {
    Fixture f;
    AppUsage tool = app("proc:tool", "tool", 0.5);
    // Only one of the two has nothing to save, which is not enough for the "Neither" sentence. The
    // share then covers both together, 0.5 + 1.0 cores.
    tool.accessory = true;
    AppUsage editor = app("/Applications/Editor.app", "Editor", 1.0);
    editor.bundleID = "com.example.Editor";
    f.notifier.slow({editor, tool});
    const auto& r = f.backend.only("slow");
    // 1.5 cores of 8 are 18.75%.
    EXPECT_EQ(r.body,
              "Editor and tool are keeping the processor busy in the background. "
              "Quitting gives back about 19% of the processor.");
    EXPECT_EQ(r.category, std::optional<std::string>("slow2"));
    EXPECT_EQ(
        r.info,
        (NotificationInfo{{"apps", std::vector<std::string>{"/Applications/Editor.app", "proc:tool"}}}));
}

TEST(Notifier, ProcessorShare) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // 0.5 of 4 is 12.5: a half goes away from zero (13), not to even.
    const struct {
        // Values that give no usable share end at 1%: zero, negative, not a number and both
        // infinities. So does a tiny load, as 0.01 of 8 is 0.125%, which would otherwise round to
        // 0.
        double cores;
        // A count of zero is treated as one processor, so 1.0 core of 0 gives 100% instead of a
        // division by zero.
        std::int64_t processors;
        const char* percent;
    } cases[] = {
        {1.5, 8, "19"},  {0.01, 8, "1"}, {0.0, 8, "1"}, {-1.0, 8, "1"}, {0.5, 4, "13"},  {0.25, 8, "3"},
        {4.0, 4, "100"}, {nan, 8, "1"},  {inf, 8, "1"}, {-inf, 8, "1"}, {1.0, 0, "100"},
    };
    for (const auto& c : cases) {
        // The processor count is fixed when the fixture is built, so each case needs its own.
        Fixture f(c.processors);
        f.notifier.slow({app("x", "X", c.cores)});
        EXPECT_EQ(f.backend.only("slow").body,
                  std::string("X is keeping the processor busy in the background. "
                              "Quitting gives back about ") +
                      c.percent + "% of the processor.")
            << c.cores << " of " << c.processors;
    }
}

TEST(Notifier, NoApplicationsPostNothing) {
    Fixture f;
    // An empty list must return before any text is made, as there would be no name to put in it.
    f.notifier.slow({});
    EXPECT_EQ(f.backend.posts, 0);
}

TEST(Notifier, MemoryBody) {
    const std::string head = "Your computer is moving memory to the disk";
    const std::string tail = ", which makes switching apps slow.";
    // The first flag says that swap lies on a disk, the second that it lies in zram. Compressed
    // zswap still has the disk behind it and reads the same as plain disk swap.
    const SwapPlaces disk{true, false, Compressor::none};
    const SwapPlaces zswap{true, false, Compressor::zswap};
    const SwapPlaces zram{false, true, Compressor::zram};
    const SwapPlaces both{true, true, Compressor::zram};
    const struct {
        // Named only from 1'000'000'000 bytes on: with one byte less the sentence about the
        // biggest application is left out.
        std::optional<AppUsage> biggest;
        // The same limit holds for the amount of swap, and units are decimal: 2'500'000'000 bytes
        // read as 2.5 GB. Below the limit the text still says where memory goes, but gives no
        // figure.
        std::int64_t swap;
        SwapPlaces places;
        std::string body;
    } cases[] = {
        {std::nullopt, 999'999'999, disk, head + tail},
        {std::nullopt, 1'000'000'000, disk, head + " (1.0 GB so far)" + tail},
        {std::nullopt, 0, disk, head + tail},
        {app("b", "Browser", 0, 999'999'999), 2'500'000'000, disk, head + " (2.5 GB so far)" + tail},
        {app("b", "Browser", 0, 1'000'000'000), 0, disk, head + tail + " Browser holds 1.0 GB."},
        {app("b", "Browser", 0, 12'300'000'000), 1'000'000'000, disk,
         head + " (1.0 GB so far)" + tail + " Browser holds 12.3 GB."},
        // Swap in zram is compressed memory, not the disk; without swap
        // nothing is moved anywhere.
        {std::nullopt, 2'000'000'000, zswap, head + " (2.0 GB so far)" + tail},
        {std::nullopt, 2'000'000'000, zram, "Your computer is compressing memory into zram (2.0 GB so far)" + tail},
        {std::nullopt, 2'000'000'000, both, "Your computer is moving memory to zram and the disk (2.0 GB so far)" + tail},
        {std::nullopt, 0, {}, "Your computer is running out of memory" + tail},
        {app("b", "Browser", 0, 3'000'000'000), 0, {},
         "Your computer is running out of memory" + tail + " Browser holds 3.0 GB."},
    };
    for (const auto& c : cases) {
        Fixture f;
        f.notifier.memory(c.biggest, c.swap, c.places);
        const auto& r = f.backend.only("memory");
        EXPECT_EQ(r.body, c.body);
        EXPECT_EQ(r.title, "Memory is tight");
        EXPECT_EQ(r.category, std::optional<std::string>("memory"));
        EXPECT_EQ(r.info, NotificationInfo{});
        EXPECT_FALSE(r.at);
    }
}

// Seconds since 1970 of a wall-clock time `offset` seconds east of UTC.
Date localTime(int year, int month, int day, int hour, int minute, int second, long offset) {
    std::tm tm{};
    // std::tm counts years from 1900 and months from 0, so December 2026 is stored as 126 and 11.
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    // timegm reads the fields as UTC whatever TZ is set, so expected times do not depend on the
    // zone under test. For 22:00 at offset 3600 the result is 21:00 UTC.
    return static_cast<Date>(::timegm(&tm) - offset);
}

TEST(Notifier, RestartReminderComesAtTheStartOfItsLocalMinute) {
    // POSIX zone strings count westwards, so the minus sign puts this zone one hour east of UTC,
    // matching the offset 3600 below.
    test::ScopedTz tz("CET-1");
    Fixture f;
    const SwapPlaces disk{true, false, Compressor::none};
    // 22:00:45.25 local time: both the seconds and the fraction must be gone from the delivery
    // time, which is checked as 22:00:00.
    f.notifier.restartReminder(localTime(2026, 12, 14, 22, 0, 45, 3600) + 0.25, 3'400'000'000, disk, 12);
    const auto& r = f.backend.only("restart-reminder");
    EXPECT_EQ(r.title, "Restart your computer tonight?");
    EXPECT_EQ(r.body,
              "It has been on for 12 days with 3.4 GB of swap on your disk. A restart empties swap, so apps stop "
              "waiting on it.");
    EXPECT_EQ(r.category, std::optional<std::string>("restart"));
    EXPECT_EQ(r.info, NotificationInfo{});
    EXPECT_EQ(r.at, std::optional<Date>(localTime(2026, 12, 14, 22, 0, 0, 3600)));

    // Set again: the new time replaces the earlier reminder.
    f.notifier.restartReminder(localTime(2026, 12, 15, 22, 0, 0, 3600), 0, disk, 1);
    EXPECT_EQ(f.backend.only("restart-reminder").at,
              std::optional<Date>(localTime(2026, 12, 15, 22, 0, 0, 3600)));
    EXPECT_EQ(f.backend.only("restart-reminder").body,
              "It has been on for 1 days with 0 bytes of swap on your disk. A restart empties swap, so apps stop "
              "waiting on it.");
}

// The reminder says where swap is: zram is compressed memory, never the disk.
TEST(Notifier, RestartReminderSaysWhereSwapIs) {
    const std::string tail = ". A restart empties swap, so apps stop waiting on it.";
    const struct {
        SwapPlaces places;
        std::string body;
    } cases[] = {
        {{true, false, Compressor::none}, "It has been on for 9 days with 3.0 GB of swap on your disk" + tail},
        {{true, false, Compressor::zswap}, "It has been on for 9 days with 3.0 GB of swap on your disk" + tail},
        {{false, true, Compressor::zram}, "It has been on for 9 days with 3.0 GB of swap in zram" + tail},
        {{true, true, Compressor::zram},
         "It has been on for 9 days with 3.0 GB of swap in zram and on your disk" + tail},
    };
    for (const auto& c : cases) {
        Fixture f;
        // Only the text is compared here, so any valid time will do.
        f.notifier.restartReminder(1.8e9, 3'000'000'000, c.places, 9);
        EXPECT_EQ(f.backend.only("restart-reminder").body, c.body);
    }
}

TEST(Notifier, MinuteIsCutInTheLocalZone) {
    // A zone 30 seconds east of UTC: its minutes start at :30 UTC.
    test::ScopedTz tz("LMT-0:00:30");
    const Date utc = localTime(2026, 6, 1, 12, 0, 10, 0);  // 12:00:40 local
    // 12:00:10 UTC is 12:00:40 local, and that minute began at 12:00:00 local, which is 11:59:30
    // UTC. Cutting in UTC would give 12:00:00 UTC instead.
    EXPECT_EQ(Notifier::minuteStart(utc), localTime(2026, 6, 1, 11, 59, 30, 0));
    // Not a number is taken as time 0. That is 00:00:30 local, whose minute began 30 seconds
    // before 1970 in UTC, so the result is -30.
    EXPECT_EQ(Notifier::minuteStart(std::numeric_limits<double>::quiet_NaN()),
              localTime(1970, 1, 1, 0, 0, 0, 30));
}

TEST(Notifier, CategoriesHandedToTheBackend) {
    Fixture f;
    f.notifier.setup();
    ASSERT_EQ(f.backend.installs, 1);
    // Flattened into pairs and tuples, which compare and print without further help; one
    // comparison then covers ids, titles, foreground flags and the order of both categories and
    // actions.
    std::vector<std::pair<std::string, std::vector<std::tuple<std::string, std::string, bool>>>> seen;
    for (const auto& c : f.backend.categories) {
        seen.emplace_back(c.id, std::vector<std::tuple<std::string, std::string, bool>>{});
        for (const auto& a : c.actions) seen.back().second.emplace_back(a.id, a.title, a.foreground);
    }
    using A = std::tuple<std::string, std::string, bool>;
    EXPECT_EQ(seen, (decltype(seen){
                        {"slow2", {A{"quit", "Quit both", false}, A{"show", "Show me", true}}},
                        {"slow1", {A{"quit", "Quit it", false}, A{"show", "Show me", true}}},
                        {"memory", {A{"show", "Show me", true}}},
                        {"restart", {A{"restart", "Restart…", false}}},
                    }));
    // Installing categories must not show anything by itself.
    EXPECT_EQ(f.backend.posts, 0);
}

TEST(Notifier, ARepeatReplacesByIdentifier) {
    Fixture f;
    f.notifier.slow({app("a", "A", 1.0)});
    f.notifier.slow({app("b", "B", 2.0), app("c", "C", 2.0)});
    f.notifier.memory(std::nullopt, 0, {});
    // The third argument is the identifier and the fourth the category; they differ here, so a
    // mix-up would show in the lookups below.
    f.notifier.post("Low", "space", "low-space", "space", {{"tab", "clean"}});
    // Four posts leave three requests, because the second slow one took the place of the first
    // under the same identifier.
    EXPECT_EQ(f.backend.posts, 4);
    ASSERT_EQ(f.backend.pending.size(), 3u);
    EXPECT_EQ(f.backend.pending.at("slow").info,
              (NotificationInfo{{"apps", std::vector<std::string>{"b", "c"}}}));
    const auto& low = f.backend.pending.at("low-space");
    EXPECT_EQ(low.category, std::optional<std::string>("space"));
    EXPECT_EQ(low.info, (NotificationInfo{{"tab", "clean"}}));
}

TEST(Notifier, PostDefaults) {
    Fixture f;
    f.notifier.post("Title", "Body");
    // Without an identifier the request goes under "low-space", so two such posts would replace
    // each other.
    const auto& r = f.backend.only("low-space");
    EXPECT_EQ(r.title, "Title");
    EXPECT_EQ(r.body, "Body");
    EXPECT_FALSE(r.category);
    EXPECT_EQ(r.info, NotificationInfo{});
    EXPECT_FALSE(r.at);
}

TEST(Notifier, WithoutIdentityNothingReachesTheBackend) {
    RecordingBackend backend;
    AppIdentity build;  // run from the build tree
    // A path without a bundle ID: the path alone does not make notifications available.
    build.bundlePath = "/work/build";
    ASSERT_FALSE(Notifier::available(build));
    // The backend is a working one, so the counts of zero below are due to the availability flag
    // alone.
    Notifier notifier(
        &backend, Notifier::available(build), [] { return std::int64_t{8}; }, plainEnv());
    notifier.setup();
    notifier.askPermission();
    notifier.post("T", "B");
    notifier.slow({app("a", "A", 1.0)});
    notifier.memory(app("b", "B", 0, 5'000'000'000), 5'000'000'000, {});
    notifier.restartReminder(1.8e9, 0, {}, 3);
    EXPECT_EQ(backend.installs, 0);
    EXPECT_EQ(backend.permissionAsks, 0);
    EXPECT_EQ(backend.posts, 0);

    // No backend (no session bus): every call is silent too.
    Notifier none(
        nullptr, true, [] { return std::int64_t{8}; }, plainEnv());
    none.setup();
    none.askPermission();
    none.slow({app("a", "A", 1.0)});
    EXPECT_FALSE(none.available());
}

TEST(Notifier, IdentityMakesItAvailable) {
    AppIdentity installed;
    // The bundle ID is what makes the difference from the build-tree identity above.
    installed.bundleId = "app.kestrova.Kestrova";
    installed.bundlePath = "/tmp/prefix";  // not an install prefix: still available
    EXPECT_TRUE(Notifier::available(installed));
}

TEST(Notifier, PermissionIsAskedOnlyWithoutTheSupportOverride) {
    Fixture plain;
    plain.notifier.setup();
    plain.notifier.askPermission();
    EXPECT_EQ(plain.backend.permissionAsks, 1);

    // The override holds back only the permission question; categories are still installed and
    // requests still posted.
    Fixture testing(8, overrideEnv());
    testing.notifier.setup();
    testing.notifier.askPermission();
    testing.notifier.memory(std::nullopt, 0, {});
    EXPECT_EQ(testing.backend.installs, 1);
    EXPECT_EQ(testing.backend.permissionAsks, 0);
    EXPECT_EQ(testing.backend.posts, 1);
}

}  // namespace
}  // namespace kestrova
