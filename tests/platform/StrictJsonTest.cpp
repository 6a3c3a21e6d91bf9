#include "platform/StrictJson.h"

#include <gtest/gtest.h>

namespace kestrova {
namespace {

TEST(StrictJson, OneIntegerRule) {
    const struct {
        const char* text;
        std::optional<std::int64_t> integer;
    } cases[] = {
        {"12", 12},
        {"-7", -7},
        {"12.0", 12},
        {"1.2e1", 12},
        {"-0.0", 0},
        {"9223372036854775807", INT64_MAX},
        {"-9223372036854775808", INT64_MIN},
        {"12.5", std::nullopt},
        {"1e-3", std::nullopt},
        {"9223372036854775808", std::nullopt},    // past the signed range
        {"9223372036854775807.0", std::nullopt},  // rounds to 2^63 as a double
        {"1e300", std::nullopt},
        {"\"12\"", std::nullopt},
        {"true", std::nullopt},
        {"null", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto json = StrictJson::parse(c.text);
        ASSERT_TRUE(json) << c.text;
        EXPECT_EQ(StrictJson::integer(*json), c.integer) << c.text;
    }
}

TEST(StrictJson, NumbersTextsAndMembers) {
    EXPECT_EQ(StrictJson::number(*StrictJson::parse("1800000000")), 1'800'000'000.0);
    EXPECT_EQ(StrictJson::number(*StrictJson::parse("0.25")), 0.25);
    EXPECT_FALSE(StrictJson::number(*StrictJson::parse("\"1\"")));
    EXPECT_EQ(StrictJson::text(*StrictJson::parse("\"a\"")), "a");
    EXPECT_FALSE(StrictJson::text(*StrictJson::parse("1")));
    EXPECT_EQ(StrictJson::boolean(*StrictJson::parse("false")), false);
    EXPECT_FALSE(StrictJson::boolean(*StrictJson::parse("0")));

    EXPECT_FALSE(StrictJson::parse("{\"a\":"));
    EXPECT_FALSE(StrictJson::parse(""));
    const auto object = StrictJson::parse(R"({"a":1})");
    ASSERT_TRUE(object);
    ASSERT_NE(StrictJson::member(*object, "a"), nullptr);
    EXPECT_EQ(StrictJson::member(*object, "b"), nullptr);
    EXPECT_EQ(StrictJson::member(*StrictJson::parse("[1]"), "a"), nullptr);
}

// Nesting is bounded: every file read is later walked, and written back, by
// code that recurses once per level.
TEST(StrictJson, NestingPastTheBoundIsUnreadable) {
    const auto nested = [](int levels, const char* open, const char* close) {
        std::string text;
        for (int i = 0; i < levels; ++i) text += open;
        text += "1";
        for (int i = 0; i < levels; ++i) text += close;
        return text;
    };
    const int bound = StrictJson::kMaxDepth;
    const struct {
        std::string text;
        bool readable;
    } cases[] = {
        {nested(bound, "[", "]"), true},
        {nested(bound + 1, "[", "]"), false},
        {nested(bound, "{\"k\":", "}"), true},
        {nested(bound + 1, "{\"k\":", "}"), false},
        {"{\"ok\":1,\"deep\":" + nested(100'000, "[", "]") + "}", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 40));
        EXPECT_EQ(StrictJson::parse(c.text).has_value(), c.readable);
    }
}

// What is read is what the JSON library itself reads from the same text:
// every kind of value, a repeated key's last value, numbers of each kind.
TEST(StrictJson, ReadsWhatTheLibraryReads) {
    const char* texts[] = {
        "null",
        "true",
        "\"text \\u00fc\"",
        "-12",
        "18446744073709551615",
        "1.5e3",
        "[]",
        "{}",
        R"({"a":1,"a":2})",
        R"([{"date":1.5,"free":12,"swap":0},{"date":2.5,"free":-1,"swap":null}])",
        R"({"samples":[[1,[2,{"x":[]}]],{"y":{"z":"w"}}],"cleans":[],"k":false})",
    };
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        const auto ours = StrictJson::parse(text);
        ASSERT_TRUE(ours);
        const auto theirs = StrictJson::Json::parse(text);
        EXPECT_EQ(*ours, theirs);
        EXPECT_EQ(ours->dump(), theirs.dump());
    }
    for (const char* text : {"[1,]", "{\"a\"}", "[1] 2", "\"\xff\"", "nul"})
        EXPECT_FALSE(StrictJson::parse(text)) << text;
}

// A long history is read in time that grows as it does: each value is
// handled once, as it is read, and nothing already read is looked at again.
TEST(StrictJson, EachValueIsHandledOnceHoweverManyReadings) {
    for (const std::size_t readings : {std::size_t{1}, std::size_t{1'000}, std::size_t{100'000}}) {
        SCOPED_TRACE(readings);
        std::string text = R"({"samples":[)";
        for (std::size_t i = 0; i < readings; ++i)
            text += (i ? "," : "") + std::string(R"({"date":1750000000.5,"free":123456789012,"swap":0})");
        text += R"(],"cleans":[]})";
        std::size_t touched = 0;
        const auto json = StrictJson::parse(text, &touched);
        ASSERT_TRUE(json);
        EXPECT_EQ((*json)["samples"].size(), readings);
        // The outer object, its two arrays, and each reading with its three numbers.
        EXPECT_EQ(touched, 3 + 4 * readings);
    }
}

}  // namespace
}  // namespace kestrova
