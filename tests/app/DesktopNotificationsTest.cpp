/*
 * Drives a Notifier on top of a DesktopNotifications backend and checks the notes that reach an
 * in-memory server: their text, buttons and replaced ids. Answers travel the other way: a test
 * calls the server's onAction or onClosed, the backend matches the id to the request it posted,
 * and the callback adds the action and request to `answers`. Dated notes wait in a virtual
 * scheduler that shares its clock with the backend. Advancing the scheduler moves time and runs
 * what falls due, while advancing the clock alone stands for time in which no timer ran.
 */
#include "app/DesktopNotifications.h"
#include "app/NotificationAnswers.h"
#include "app/Notifier.h"
#include "engine/storage/History.h"
#include "tests/support/FakeTree.h"
#include "tests/support/VirtualTime.h"

#include <gtest/gtest.h>

#include <ctime>

namespace kestrova {
namespace {

// Hands out ids as a notification service does: a replaced note keeps its id.
struct FakeServer final : NotificationServer {
    // Holds one entry per notify call, replacements and unanswered calls included, so an index
    // counts posts and not notes on screen.
    std::vector<DesktopNote> notes;
    // Starts above 0 because 0 stands for "no id" both in `replaces` and in the reply.
    std::uint32_t next = 7;
    bool answering = true;
    void notify(const DesktopNote& note, std::function<void(std::uint32_t)> shown) override {
        notes.push_back(note);
        // A replacement leaves `next` alone: a new note, its replacement and another new note get
        // 7, 7 and 8.
        const std::uint32_t id = !answering ? 0 : note.replaces ? note.replaces : next++;
        // The reply comes before notify returns, so a test can answer by id right after posting.
        shown(id);
    }
};

using Actions = std::vector<std::pair<std::string, std::string>>;

// Local time `hour`:`minute`:`second` on 2026-03-10.
Date local(int hour, int minute, int second = 0) {
    std::tm tm{};
    // Years count from 1900 and months from 0, so 126 and 2 give March 2026.
    tm.tm_year = 126;
    tm.tm_mon = 2;
    tm.tm_mday = 10;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    // A negative value makes mktime work out daylight saving for that day; a fixed 0 could shift
    // the hour in some time zones.
    tm.tm_isdst = -1;
    return static_cast<Date>(std::mktime(&tm));
}

class DesktopNotificationsTest : public ::testing::Test {
protected:
    // Members are built in this order and destroyed in reverse, so the clock, scheduler and server
    // must stay above the backend that refers to them, and the backend above the notifier. The
    // start is 30 seconds past the minute, so rounding to whole minutes is exercised.
    ManualClock clock{local(20, 0, 30)};
    test::VirtualScheduler scheduler{clock};
    FakeServer server;
    std::vector<std::pair<std::string, NotificationRequest>> answers;
    DesktopNotifications backend{server, scheduler, clock,
                                 [this](const std::string& action, const NotificationRequest& r) {
                                     answers.emplace_back(action, r);
                                 }};
    Notifier notifier{&backend, true, [] { return std::int64_t{8}; }};

    void SetUp() override { notifier.setup(); }
};

// The quit label follows the number of apps: two give "Quit both", one gives "Quit it". The four
// posts get the ids 7, 7, 8 and 9.
TEST_F(DesktopNotificationsTest, EachCategoryShowsItsButtonsAfterTheBodyClick) {
    AppUsage a;
    a.id = "com.a";
    a.name = "Alpha";
    a.cores = 1;
    AppUsage b = a;
    b.id = "com.b";
    b.name = "Beta";
    notifier.slow({a, b});
    notifier.slow({a});
    notifier.memory(std::nullopt, 0, {});
    notifier.post("Low", "space", Notifier::lowSpaceId, std::string(Notifier::spaceCategory), {{"tab", std::string("clean")}});
    ASSERT_EQ(server.notes.size(), 4u);
    EXPECT_EQ(server.notes[0].actions, (Actions{{"default", "Open"}, {"quit", "Quit both"}, {"show", "Show me"}}));
    EXPECT_EQ(server.notes[1].actions, (Actions{{"default", "Open"}, {"quit", "Quit it"}, {"show", "Show me"}}));
    EXPECT_EQ(server.notes[2].actions, (Actions{{"default", "Open"}, {"show", "Show me"}}));
    EXPECT_EQ(server.notes[3].actions, (Actions{{"default", "Open"}})) << "the space category has no buttons";
    EXPECT_EQ(server.notes[0].summary, "Your computer is slowing down");
    EXPECT_EQ(server.notes[0].replaces, 0u);
    EXPECT_EQ(server.notes[1].replaces, 7u) << "the second slow notification replaces the first";
    EXPECT_EQ(server.notes[2].replaces, 0u);

    // Answers carry what we posted under the service's id.
    server.onAction(7, "quit");
    // The memory note has id 8, since the second slow note reused 7.
    server.onAction(8, "default");
    server.onAction(99, "quit");  // not ours
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_EQ(answers[0].first, "quit");
    // Only com.a is listed: the second slow request took over id 7, and with it the answer data of
    // the first, which named both apps.
    EXPECT_EQ(std::get<std::vector<std::string>>(answers[0].second.info.at("apps")),
              std::vector<std::string>{"com.a"});
    EXPECT_EQ(answers[1].second.category, "memory");

    // A closed notification is forgotten: a late answer does nothing, and the
    // next of its kind is a new one.
    server.onClosed(7);
    server.onAction(7, "quit");
    EXPECT_EQ(answers.size(), 2u);
    notifier.slow({a});
    EXPECT_EQ(server.notes.back().replaces, 0u);
}

// An application's name reaches the desktop without the characters that
// would reverse, cut or hide its text, and on one line; the joiners that
// shape letters and hold emoji together stay.
TEST_F(DesktopNotificationsTest, NamesGoOutWithoutFormatCharacters) {
    const struct {
        const char* what;
        // `name` goes in and `shown` must come out. Format characters vanish without leaving a
        // space, while a line break turns into one space, with a carriage return and line feed
        // counted together. An invalid byte is kept, and filtering must still go on after it: the
        // override behind \xFF is removed.
        std::string name, shown;
    } cases[] = {
        {"a right-to-left override", "Mail\u202Egpj.exe", "Mailgpj.exe"},
        {"line and paragraph separators", "Two\u2028Lines\u2029", "TwoLines"},
        {"a zero-width space and a byte-order mark", "\uFEFFZero\u200BWidth", "ZeroWidth"},
        {"tag characters", "Flag\U000E0067\U000E0062\U000E007F", "Flag"},
        {"an isolate and a mark", "\u2067Arab\u061C\u2069", "Arab"},
        {"joiners", "\U0001F469\u200D\U0001F4BB Code\u200Cr", "\U0001F469\u200D\U0001F4BB Code\u200Cr"},
        {"bytes that are not text", "Bad\xFF\u202Dname", "Bad\xFFname"},
        {"a line break from an entry's escape", "Fire\nfox", "Fire fox"},
        {"a carriage return and line feed as one break", "Fire\r\nfox", "Fire fox"},
        {"a next-line character", "Fire\u0085fox", "Fire fox"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        AppUsage app;
        app.id = "com.x";
        app.name = c.name;
        app.cores = 1;
        notifier.slow({app});
        notifier.post("Title " + c.name, "Body " + c.name, Notifier::lowSpaceId);
        ASSERT_GE(server.notes.size(), 2u);
        // Each round posts the slow note and then the plain one, so the slow note is next to last.
        const DesktopNote& slow = server.notes[server.notes.size() - 2];
        // Compares just the name in front of the fixed wording. If that wording is absent, find
        // returns npos, the whole body is compared and the check fails.
        EXPECT_EQ(slow.body.substr(0, slow.body.find(" is keeping")), c.shown);
        EXPECT_EQ(server.notes.back().summary, "Title " + c.shown);
        EXPECT_EQ(server.notes.back().body, "Body " + c.shown);
    }
    // Dated ones as well.
    notifier.post("Later\u202E", "Body\u2028", "later", std::nullopt, {}, clock.now() + 120);
    // The note is due at 20:02:30, and 180 seconds reach 20:03:30, past the due time even if
    // delivery is moved to a whole minute.
    scheduler.advance(180);
    EXPECT_EQ(server.notes.back().summary, "Later");
    EXPECT_EQ(server.notes.back().body, "Body");
}

TEST_F(DesktopNotificationsTest, WithoutAServiceNothingIsKept) {
    server.answering = false;
    notifier.memory(std::nullopt, 0, {});
    notifier.memory(std::nullopt, 0, {});
    // The server replied with id 0, so the second note has nothing to replace and goes out as a
    // new one.
    EXPECT_EQ(server.notes.back().replaces, 0u);
}

TEST_F(DesktopNotificationsTest, TheRestartReminderComesAtItsMinuteAndANewOneReplacesIt) {
    // The 40 seconds are dropped: the reminder is due at 22:00:00. Sizes are decimal, so
    // 3'000'000'000 bytes read "3.0 GB".
    notifier.restartReminder(local(22, 0, 40), 3'000'000'000, {true, false, Compressor::none}, 12);
    EXPECT_TRUE(server.notes.empty());
    EXPECT_TRUE(backend.waiting("restart-reminder"));
    clock.advance(local(21, 59, 59) - clock.now());
    // Runs whatever is due at 21:59:59 without moving time, to show that nothing comes a second
    // early.
    scheduler.advance(0);
    EXPECT_TRUE(server.notes.empty());
    scheduler.advance(1);
    ASSERT_EQ(server.notes.size(), 1u) << "at the start of 22:00";
    EXPECT_EQ(clock.now(), local(22, 0));
    EXPECT_EQ(server.notes[0].summary, "Restart your computer tonight?");
    EXPECT_EQ(server.notes[0].body,
              "It has been on for 12 days with 3.0 GB of swap on your disk. A restart empties swap, so apps stop "
              "waiting on it.");
    EXPECT_EQ(server.notes[0].actions, (Actions{{"default", "Open"}, {"restart", "Restart…"}}));
    EXPECT_FALSE(backend.waiting("restart-reminder"));

    // Set again: the waiting one is replaced, and so is the one shown.
    notifier.restartReminder(local(23, 30), 1, {}, 1);
    notifier.restartReminder(local(23, 45), 2, {}, 2);
    scheduler.advance(local(23, 44, 59) - clock.now());
    EXPECT_EQ(server.notes.size(), 1u) << "nothing at 23:30";
    scheduler.advance(1);
    // Another hour gives a leftover 23:30 timer or a repeat the chance to show up.
    scheduler.advance(3600);
    ASSERT_EQ(server.notes.size(), 2u) << "only the last one comes, at 23:45";
    // The first reminder was never closed, so its id 7 is still remembered after delivery and the
    // new one takes its place.
    EXPECT_EQ(server.notes[1].replaces, 7u);
    EXPECT_NE(server.notes[1].body.find("2 days"), std::string::npos);
}

TEST_F(DesktopNotificationsTest, AReminderDueDuringASleepComesAtTheWakeUp) {
    notifier.restartReminder(local(22, 0), 1, {}, 1);
    // Catching up before the due time must leave the reminder waiting.
    backend.catchUp();
    EXPECT_TRUE(server.notes.empty()) << "not yet";
    clock.advance(local(23, 10) - clock.now());  // the machine slept; no timer moved
    backend.catchUp();
    ASSERT_EQ(server.notes.size(), 1u);
    EXPECT_FALSE(backend.waiting("restart-reminder"));
    scheduler.advance(3600);
    EXPECT_EQ(server.notes.size(), 1u) << "the timer does not bring it twice";
}

TEST_F(DesktopNotificationsTest, TheStoredReminderIsArmedAgainAtStart) {
    test::FakeTree tree("reminder");
    History history(tree.folder("support"), clock);
    history.setRestartReminder(local(22, 0));
    // The due time comes from the history, not from an argument. The swap text follows the flags:
    // here it says "in zram", where the earlier reminder said "on your disk".
    rearmRestartReminder(history, notifier, clock.now(), 5'000'000'000, {false, true, Compressor::zram}, 3);
    EXPECT_TRUE(backend.waiting("restart-reminder"));
    scheduler.advance(local(22, 0) - clock.now());
    ASSERT_EQ(server.notes.size(), 1u);
    EXPECT_NE(server.notes[0].body.find("3 days with 5.0 GB of swap in zram."), std::string::npos);

    // One that has passed stays in the past.
    DesktopNotifications later{server, scheduler, clock, {}};
    Notifier again{&later, true};
    // At 22:01 the stored 22:00 has passed, so nothing is armed and no late note appears.
    rearmRestartReminder(history, again, local(22, 1), 1, {}, 1);
    EXPECT_FALSE(later.waiting("restart-reminder"));
    history.setRestartReminder(std::nullopt);
    // The time given is 08:00, before the old 22:00, so only the cleared entry can explain why
    // nothing waits.
    rearmRestartReminder(history, again, local(8, 0), 1, {}, 1);
    EXPECT_FALSE(later.waiting("restart-reminder"));
}

}  // namespace
}  // namespace kestrova
