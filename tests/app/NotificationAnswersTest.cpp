/*
 * Checks how an answer to a notification is turned into a call on the application. Each case pairs
 * an action with a request, and the three target callbacks write what they receive into one list.
 * Comparing that whole list with a single expected call catches a wrong target, a wrong argument,
 * a missing call and a second call alike.
 */
#include "app/NotificationAnswers.h"

#include <gtest/gtest.h>

namespace kestrova {
namespace {

struct Call {
    std::string what;  // "show", "quit" or "restart"
    std::optional<Tab> tab;
    std::vector<std::string> apps;
    bool operator==(const Call&) const = default;
    // GoogleTest finds this by argument lookup and uses it in failure messages; a call without a
    // tab prints as -1.
    friend void PrintTo(const Call& c, std::ostream* os) {
        *os << c.what << " tab " << (c.tab ? static_cast<int>(*c.tab) : -1) << " apps " << c.apps.size();
    }
};

// The id is the same for all requests, as the expected call depends only on the action, the
// category and the info.
NotificationRequest request(std::optional<std::string> category, NotificationInfo info = {}) {
    NotificationRequest r;
    r.id = "x";
    r.category = std::move(category);
    r.info = std::move(info);
    return r;
}

TEST(NotificationAnswers, EachAnswerMakesOneCall) {
    using Apps = std::vector<std::string>;
    // The value must be a list to count: the cases below also give "apps" as a single string,
    // which yields no ids, and "tab" as a list, which falls back to storage.
    const NotificationInfo twoApps{{"apps", Apps{"com.a", "com.b"}}};
    struct Case {
        std::string action;
        NotificationRequest request;
        Call call;
    };
    // The same category can lead to different tabs: "show" on "memory" opens speed, while
    // "default" on it opens home. An unknown action behaves like "default", and an unknown or
    // absent category shows the window without choosing a tab.
    const std::vector<Case> cases = {
        {"quit", request("slow2", twoApps), {"quit", std::nullopt, {"com.a", "com.b"}}},
        {"quit", request("slow1", {{"apps", std::string("com.a")}}), {"quit", std::nullopt, {}}},
        {"quit", request("slow1"), {"quit", std::nullopt, {}}},
        {"restart", request("restart"), {"restart", std::nullopt, {}}},
        {"show", request("memory"), {"show", Tab::speed, {}}},
        {"show", request("slow2", twoApps), {"show", Tab::speed, {}}},
        {"default", request("space", {{"tab", std::string("clean")}}), {"show", Tab::clean, {}}},
        {"default", request("space", {{"tab", std::string("storage")}}), {"show", Tab::storage, {}}},
        {"default", request("space"), {"show", Tab::storage, {}}},
        {"default", request("space", {{"tab", Apps{"clean"}}}), {"show", Tab::storage, {}}},
        {"default", request("slow1", twoApps), {"show", Tab::home, {}}},
        {"default", request("slow2"), {"show", Tab::home, {}}},
        {"default", request("memory"), {"show", Tab::home, {}}},
        {"default", request("restart"), {"show", Tab::home, {}}},
        {"default", request("other"), {"show", std::nullopt, {}}},
        {"default", request(std::nullopt), {"show", std::nullopt, {}}},
        {"something", request("memory"), {"show", Tab::home, {}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.action + " on " + c.request.category.value_or("no category"));
        std::vector<Call> calls;
        // Fresh targets and a fresh list for each case, so no call carries over into the next.
        AnswerTargets targets;
        targets.showWindow = [&](std::optional<Tab> tab) { calls.push_back({"show", tab, {}}); };
        targets.quitFromAlert = [&](const std::vector<std::string>& ids) { calls.push_back({"quit", {}, ids}); };
        targets.restartNow = [&] { calls.push_back({"restart", {}, {}}); };
        NotificationAnswers::answer(c.action, c.request, targets);
        EXPECT_EQ(calls, std::vector<Call>{c.call});
    }
}

}  // namespace
}  // namespace kestrova
