// The client-side word list as values: keys escaped for exact matching, the
// document read into one alternation per operation, patterns compiled once
// and applied with their limits, replacement references expanded.
#include <gtest/gtest.h>

#include <string>

#include "yub_lib/misc/antispam_pattern.h"
#include "yub_lib/misc/antispam_store.h"

namespace {

using yub::AntispamPattern;

TEST(AntispamStore, ExactKeysAreEscaped) {
  EXPECT_EQ(yub::EscapeAntispamKey("a.b"), "a\\.b");
  // The last two characters, "-" and "x", come out unescaped: outside a character class a hyphen
  // has no special meaning in a pattern.
  EXPECT_EQ(yub::EscapeAntispamKey("\\*+|{}()^$[]?,.&-x"), "\\\\\\*\\+\\|\\{\\}\\(\\)\\^\\$\\[\\]\\?\\,\\.\\&-x");
}

TEST(AntispamStore, DocumentBecomesOneAlternationPerOperation) {
  // An entry's match and operate are defaults that a key can override: "warn" moves itself to
  // operation 2, and "x+" with match 0 stays a pattern where "a.b" is escaped. A match setting is
  // read from text and from a number alike.
  const char* document = R"({"thesaurus": [
      {"name": "lib", "match": "1", "operate": "1", "keys": [
          {"key": "a.b"}, {"key": "c"}, {"key": "x+", "match": 0}, {"key": "warn", "operate": "2"},
          {"key": "bad(", "match": 0}, {"key": "y", "match": 5}]},
      {"name": "dup", "operate": "3", "keys": [{"key": "first"}]},
      {"name": "dup", "operate": "3", "keys": [{"key": "second"}]},
      {"name": "numeric", "match": 1, "operate": "2", "keys": [{"key": "?"}]},
      {"name": "empty"}]})";
  const yub::AntispamWordList list = yub::ParseAntispamWordList(document);
  // Five entries give four libraries, because the second "dup" replaces the first instead of being
  // joined to it.
  ASSERT_EQ(list.size(), 4u);
  // The key that is no pattern is left out; the rest still apply.
  EXPECT_EQ(list.at("lib").at("1"), "a\\.b|c|x+|y");
  EXPECT_EQ(list.at("lib").at("2"), "warn");
  EXPECT_EQ(list.at("dup").at("3"), "second");
  EXPECT_EQ(list.at("numeric").at("2"), "\\?");
  EXPECT_TRUE(list.at("empty").empty());

  for (const char* broken : {"", "[]", "{", "{\"thesaurus\": {}}", "{\"thesaurus\": [1, \"x\", null]}"}) {
    SCOPED_TRACE(broken);
    const yub::AntispamWordList none = yub::ParseAntispamWordList(broken);
    for (const auto& entry : none)
      EXPECT_TRUE(entry.second.empty());
  }
}

TEST(AntispamStore, FilterTable) {
  const yub::AntispamStore store = yub::CompileAntispamStore(
      {{"lib", {{"1", "a\\.b|c"}, {"2", "warn"}, {"3", "stop"}, {"9", "never"}}},
       {"refs", {{"1", "(?<w>w)(o)rd"}}},
       {"cjk", {{"1", "[坏笨]蛋"}}},
       {"broken", {{"1", "("}, {"2", "still"}}}});
  struct Case {
    const char* library;
    std::string text;
    std::string replacement;
    int code;
    std::string output;
  };
  // Operation 1 rewrites the text, while 2 and 3 only report. In "c warn stop" all three match:
  // the c is replaced and 3 is returned. Operation 9 is ignored, and the unusable "(" does not
  // stop operation 2 of the same library. In the first reference row $+ gives the last group, "o",
  // $9 has no group and gives nothing, and $x stays as written.
  const Case cases[] = {
      {"lib", "xa.bx c", "*", 1, "x*x *"},
      {"lib", "axb", "*", 0, "axb"},
      {"lib", "a warning", "*", 2, "a warning"},
      {"lib", "c warn stop", "#", 3, "# warn stop"},
      {"lib", "never", "*", 0, "never"},
      {"lib", "", "*", 0, ""},
      {"refs", "a word!", "[$&|$1|$2|${w}|$+|$$|$9|$x]", 1, "a [word|w|o|w|o|$||$x]!"},
      {"refs", "word", "<$`$'$_>", 1, "<word>"},
      {"cjk", "你是笨蛋吗", "**", 1, "你是**吗"},
      {"cjk", std::string("\xff\xfe") + "坏蛋", "*", 1, "\xff\xfe*"},
      {"broken", "still here", "*", 2, "still here"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::string output;
    EXPECT_EQ(yub::FilterWithLibrary(c.text, c.replacement, store.at(c.library), &output), c.code);
    EXPECT_EQ(output, c.output);
  }
}

TEST(AntispamStore, EmptyMatchesKeepEveryCharacter) {
  auto pattern = AntispamPattern::Compile("x*", nullptr);
  ASSERT_TRUE(pattern);
  std::string output;
  // The pattern matches empty before a and before 笨, then takes the x, then matches empty at the
  // end: four dashes, with the multi-byte character kept whole.
  ASSERT_EQ(pattern->Replace("a笨x", "-", &output), AntispamPattern::Match::kHit);
  EXPECT_EQ(output, "-a-笨--");
}

TEST(AntispamStore, RunawayPatternsStopAtTheirLimits) {
  std::string error;
  EXPECT_FALSE(AntispamPattern::Compile("(", &error));
  EXPECT_FALSE(error.empty());

  // The closing "!" keeps $ from matching, so a backtracking matcher would try every way of
  // splitting the run of a's, a number that grows exponentially with its length.
  const std::string input = std::string(50000, 'a') + "!";
  for (const char* runaway : {"(a+)+$", "(a|aa)+$"}) {
    SCOPED_TRACE(runaway);
    auto pattern = AntispamPattern::Compile(runaway, nullptr);
    ASSERT_TRUE(pattern);
    EXPECT_EQ(pattern->Find(input), AntispamPattern::Match::kOverLimit);
    std::string output = "untouched";
    EXPECT_EQ(pattern->Replace(input, "*", &output), AntispamPattern::Match::kOverLimit);
    EXPECT_EQ(output, "untouched");
  }
  // Deep nesting of groups stops at the depth or heap limit, not the stack.
  auto deep = AntispamPattern::Compile("(a|b(?1))*c", nullptr);
  ASSERT_TRUE(deep);
  // Each b enters group 1 once more, up to 100000 levels down. The input has no c, so a hit is
  // impossible, and any other answer passes.
  EXPECT_NE(deep->Find(std::string(100000, 'b') + "a"), AntispamPattern::Match::kHit);

  // A filter whose pattern ran out answers no hit and the text unchanged.
  const yub::AntispamStore store = yub::CompileAntispamStore({{"slow", {{"1", "(a+)+$"}, {"2", "(a|aa)+$"}}}});
  std::string output;
  EXPECT_EQ(yub::FilterWithLibrary(input, "*", store.at("slow"), &output), 0);
  EXPECT_EQ(output, input);
}

}  // namespace
