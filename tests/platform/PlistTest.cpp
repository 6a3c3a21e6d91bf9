/*
 * Checks the property list parser against whole XML documents kept in the code. A bare value goes
 * through doc, which adds the header and the plist element, and then to Plist::parse, which gives
 * a tree of values or nothing. The good document is read back by key and type, the bad ones must
 * each be refused whole, and the last test adds the byte order mark and a missing file.
 */
#include "platform/Plist.h"

#include <gtest/gtest.h>

#include <string>

namespace kestrova {
namespace {

// Puts one value into a complete document, so a malformed case fails by its value and not by its
// wrapping.
std::string doc(const std::string& value) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
           "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
           "<plist version=\"1.0\">\n" +
           value + "\n</plist>\n";
}

TEST(Plist, ReadsEveryValueKind) {
    const auto v = Plist::parse(doc("<dict>\n"
                                    "  <key>s</key><string>A &amp; B &lt;3&gt; &#x263A;&#65;</string>\n"
                                    "  <!-- a comment between entries -->\n"
                                    "  <key>raw</key><string>x<![CDATA[<raw> & text]]><!-- gone -->y</string>\n"
                                    "  <key>empty</key><string/>\n"
                                    "  <key>n</key><integer> +42 </integer>\n"
                                    "  <key>neg</key><integer>-7</integer>\n"
                                    "  <key>r</key><real>2.5</real>\n"
                                    "  <key>t</key><true/>\n"
                                    "  <key>f</key><false></false>\n"
                                    "  <key>d</key><date>2024-01-01T00:00:00Z</date>\n"
                                    "  <key>list</key><array><string>a</string><dict/><array/></array>\n"
                                    "  <key>inner</key><dict><key>k</key><integer>1</integer></dict>\n"
                                    "</dict>"));
    ASSERT_TRUE(v.has_value());
    ASSERT_NE(v->as<Plist::Dict>(), nullptr);
    // The results of at and as are pointers followed unchecked, so a missing key or another type
    // would mean following a null pointer here. The expected text is split before the last A
    // because a hex escape takes in as many hex digits as follow: \xBA and A written together
    // would be one escape.
    EXPECT_EQ(*v->at("s")->as<std::string>(),
              "A & B <3> \xE2\x98\xBA"
              "A");
    // Three pieces join into one text: x, the CDATA section taken literally, and y after a dropped
    // comment.
    EXPECT_EQ(*v->at("raw")->as<std::string>(), "x<raw> & texty");
    EXPECT_EQ(*v->at("empty")->as<std::string>(), "");
    EXPECT_EQ(*v->at("n")->as<std::int64_t>(), 42);
    EXPECT_EQ(*v->at("neg")->as<std::int64_t>(), -7);
    EXPECT_EQ(*v->at("r")->as<double>(), 2.5);
    EXPECT_EQ(*v->at("t")->as<bool>(), true);
    EXPECT_EQ(*v->at("f")->as<bool>(), false);
    // A date is accepted but its value is not kept: the key is there and holds the empty
    // alternative.
    EXPECT_TRUE(std::holds_alternative<std::monostate>(v->at("d")->v));
    const auto* list = v->at("list")->as<Plist::Array>();
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->size(), 3u);
    EXPECT_NE((*list)[1].as<Plist::Dict>(), nullptr);
    EXPECT_EQ(*v->at("inner")->at("k")->as<std::int64_t>(), 1);
    EXPECT_EQ(v->at("missing"), nullptr);
    EXPECT_EQ(v->at("s")->at("k"), nullptr);  // a string has no entries
}

TEST(Plist, MalformedTextGivesNothing) {
    // Opened and closed 70 times each, so the depth is the one thing wrong with this text.
    std::string deep;
    for (int i = 0; i < 70; ++i) deep += "<array>";
    for (int i = 0; i < 70; ++i) deep += "</array>";
    const struct {
        const char* name;
        std::string text;
    } cases[] = {
        {"empty", ""},
        {"not XML", "Error: diskutil not found"},
        {"binary", std::string("bplist00\x01\x02", 10)},
        {"no plist element", "<dict/>"},
        {"unterminated string", doc("<dict><key>A</key><string>open")},
        {"key without value", doc("<dict><key>A</key></dict>")},
        {"value without key", doc("<dict><string>A</string></dict>")},
        {"mismatched close", doc("<array></dict>")},
        {"unknown element", doc("<dict><key>A</key><thing/></dict>")},
        {"unknown entity", doc("<string>&nbsp;</string>")},
        {"bare ampersand", doc("<string>a & b</string>")},
        {"reference to NUL", doc("<string>&#0;</string>")},
        {"reference to a surrogate", doc("<string>&#xD800;</string>")},
        {"reference past Unicode", doc("<string>&#x110000;</string>")},
        {"integer with letters", doc("<integer>12a</integer>")},
        {"integer as real", doc("<integer>12.0</integer>")},
        {"empty real", doc("<real></real>")},
        {"text after the document", doc("<true/>") + "<true/>"},
        {"nested too deep", doc(deep)},
    };
    for (const auto& c : cases) EXPECT_FALSE(Plist::parse(c.text).has_value()) << c.name;
}

TEST(Plist, ByteOrderMarkAndFileReading) {
    EXPECT_TRUE(Plist::parse("\xEF\xBB\xBF" + doc("<true/>")).has_value());
    EXPECT_FALSE(Plist::read("/nonexistent/Info.plist").has_value());
}

}  // namespace
}  // namespace kestrova
