/*
 * Pins down the exact results of the string, encoding, number, URL, size, gzip and system helpers.
 * Most tests hold a table of inputs and expected outputs that one loop runs through, so a new case
 * is a new row. Many rows sit on a boundary: the empty text, a cut-off sequence, the largest
 * number, a buffer without a terminator. Helpers that fill an output are also checked on what they
 * leave there when they fail. Each test builds its own inputs and needs no other test to run
 * before it.
 */
#include <gtest/gtest.h>
#include <json/json.h>

#include <climits>
#include <cstdint>
#include <list>
#include <string>
#include <vector>

#include "base/strings/utf_string_conversions.h"
#include "extension/gzip/gzip.h"
#include "extension/json/json_writer.h"
#include "extension/strings/encoding_validation.h"
#include "extension/strings/hex.h"
#include "extension/strings/size_format.h"
#include "extension/strings/string_format.h"
#include "extension/strings/string_number.h"
#include "extension/strings/string_split.h"
#include "extension/strings/string_util.h"
#include "extension/strings/url_encode.h"
#include "extension/strings/utf_conversion.h"
#include "extension/system/error_no.h"
#include "extension/system/os_info.h"
#include "extension/system/sdk_version.h"

namespace {

using nbase::UTF16String;

TEST(StringUtil, PrintfGrowsToAnyLength) {
  // With the two brackets the result is 5002 characters long, so a formatter that stopped at a
  // smaller fixed buffer would cut it and fail the comparison.
  const std::string long_arg(5000, 'x');
  EXPECT_EQ(nbase::StringPrintf("<%s>", long_arg.c_str()), "<" + long_arg + ">");
  // The form with an output string replaces what it held, so "old" must vanish, and it returns the
  // same text. StringAppendF below keeps the text and adds behind it.
  std::string out = "old";
  EXPECT_EQ(nbase::StringPrintf(out, "%d|%s", 7, "a"), "7|a");
  EXPECT_EQ(out, "7|a");
  nbase::StringAppendF(out, "%llu", 18446744073709551615ULL);
  EXPECT_EQ(out, "7|a18446744073709551615");
  // A null pointer gives an empty string; building a std::string from it directly would be
  // undefined.
  EXPECT_EQ(nbase::Char2String(nullptr), "");
  EXPECT_EQ(nbase::Char2String("ab"), "ab");
}

TEST(StringUtil, TokenizeDropsEmptyPieces) {
  std::list<std::string> tokens;
  // Four commas make five pieces, three of them empty. The empty ones are dropped, and the
  // returned count is that of the pieces kept.
  EXPECT_EQ(nbase::StringTokenize(",a,,b,", ",", tokens), 2);
  EXPECT_EQ(tokens, (std::list<std::string>{"a", "b"}));
  // Each character of the delimiter text separates on its own: the space ends "a" and the tab ends
  // "b". The list comes in with two pieces from the call before, yet the count is 3, not 5.
  EXPECT_EQ(nbase::StringTokenize("a b\tc", " \t", tokens), 3);
  // With no delimiter the whole text is one piece, whereas SplitString gives no piece at all for
  // an empty delimiter.
  EXPECT_EQ(nbase::StringTokenize("whole", "", tokens), 1);
  EXPECT_EQ(nbase::StringTokenize("", ",", tokens), 0);
  EXPECT_EQ(nbase::StringTokenize(",a,,b,", ","), (std::list<std::string>{"a", "b"}));
  EXPECT_TRUE(nbase::StringTokenize("", ",").empty());

  std::list<UTF16String> tokens16;
  // Passing string objects picks the overload that drops empty pieces; the one taking UTF-16
  // pointers keeps them, so the argument type alone changes the result.
  EXPECT_EQ(nbase::StringTokenize(UTF16String(u",a,,b,"), UTF16String(u","), tokens16), 2);
  EXPECT_EQ(tokens16, (std::list<UTF16String>{u"a", u"b"}));
}

TEST(StringUtil, Utf16PointerTokenizeKeepsEmptyPieces) {
  // All five pieces around the four commas come back here, including the empty first and last
  // ones.
  EXPECT_EQ(nbase::StringTokenize(u",a,,b,", u","), (std::list<UTF16String>{u"", u"a", u"", u"b", u""}));
  EXPECT_EQ(nbase::StringTokenize(u"a", u","), (std::list<UTF16String>{u"a"}));
}

TEST(StringUtil, SplitStringMatchesWholeDelimiter) {
  // The delimiter counts only as a whole: "a:b" has no "::" and stays in one piece. In "::a::::b"
  // the empty pieces before "a" and between the two middle delimiters are dropped.
  struct Case {
    std::string input, delimiter;
    std::vector<std::string> expected;
  } cases[] = {
      {"a::b::", "::", {"a", "b"}},
      {"::a::::b", "::", {"a", "b"}},
      {"a:b", "::", {"a:b"}},
      {"", "::", {}},
      {"abc", "", {}},
  };
  for (const auto& c : cases) {
    // The vector starts with an entry of its own, so an implementation that appended without
    // clearing first would fail every row.
    std::vector<std::string> out = {"stale"};
    base::extension::SplitString(c.input, c.delimiter, out);
    EXPECT_EQ(out, c.expected) << c.input;
  }
  std::vector<UTF16String> out16;
  base::extension::SplitString(UTF16String(u"x--y--"), UTF16String(u"--"), out16);
  EXPECT_EQ(out16, (std::vector<UTF16String>{u"x", u"y"}));
}

TEST(StringUtil, ReplaceAll) {
  struct Case {
    std::string find, with, text, expected;
    // The number of replacements made, not the change in length. In "aaa" the first two letters
    // are used up by one match of "aa", and the single "a" left over matches nothing. An empty
    // search text matches nothing either, and the text stays as it was.
    int count;
  } cases[] = {
      {"ab", "c", "xabyab", "xcyc", 2},      // shrinking
      {"a", "xyz", "aba", "xyzbxyz", 2},     // growing
      {"aa", "b", "aaa", "ba", 1},           // non-overlapping, left to right
      {"a", "aa", "aa", "aaaa", 2},          // scanning resumes after the inserted text
      {"q", "r", "abc", "abc", 0},
      {"", "r", "abc", "abc", 0},
      {"a", "b", "", "", 0},
      {"ab", "", "abab", "", 2},
  };
  for (const auto& c : cases) {
    // The function edits its argument in place, so each row works on a copy.
    std::string text = c.text;
    EXPECT_EQ(nbase::StringReplaceAll(c.find, c.with, text), c.count) << c.text;
    EXPECT_EQ(text, c.expected) << c.text;
  }
  UTF16String text16 = u"a-b-c";
  // The replacement contains the text searched for. Scanning the inserted dashes again would find
  // new matches without end; skipping them gives exactly two.
  EXPECT_EQ(nbase::StringReplaceAll(UTF16String(u"-"), UTF16String(u"--"), text16), 2);
  EXPECT_EQ(text16, u"a--b--c");
  // Inside an SQL string literal a single quote is written twice.
  EXPECT_EQ(base::extension::FormatSQLText("it's"), "it''s");
  EXPECT_EQ(base::extension::StringReverse("abc"), "cba");
}

TEST(StringUtil, CaseTouchesAsciiLettersOnly) {
  // The bytes C3 89 are one accented capital in UTF-8. Changing letters by anything wider than the
  // ASCII range could alter one of the two bytes and break the character.
  std::string text = "AbZ\xC3\x89-1";
  nbase::LowerString(text);
  EXPECT_EQ(text, "abz\xC3\x89-1");
  EXPECT_EQ(nbase::MakeUpperString(std::string("az\xC3\xA9")), "AZ\xC3\xA9");
  // The accented capital has a lower-case form in Unicode but stays as it is, so these helpers are
  // no full case folding for comparing names.
  EXPECT_EQ(nbase::MakeLowerString(UTF16String(u"ÀB")), u"Àb");
  UTF16String text16 = u"ab";
  nbase::UpperString(text16);
  EXPECT_EQ(text16, u"AB");
}

TEST(StringUtil, TrimRemovesSpacesAndValuesBelow30) {
  // The limit itself is kept: tab (9) and space (32) are cut from the front, while the value 30 at
  // the end is not below 30 and stays.
  const std::string input = std::string("\t x") + char(30);
  EXPECT_EQ(nbase::StringTrim(input), std::string("x") + char(30));
  EXPECT_EQ(nbase::StringTrim(input.c_str()), nbase::StringTrim(input));
  EXPECT_EQ(nbase::StringTrimLeft(" a "), "a ");
  EXPECT_EQ(nbase::StringTrimRight(" a \r\n"), " a");
  // The cast picks the pointer overload, for which null counts as empty text.
  EXPECT_EQ(nbase::StringTrim(static_cast<const char*>(nullptr)), "");
  // The value 31 at the front stays and so shields the space behind it from trimming. At the end
  // 29 goes, then the space before it.
  EXPECT_EQ(nbase::StringTrim(u"\x1f a \x1d"), u"\x1f a");
  EXPECT_EQ(nbase::StringTrim(UTF16String(u"  ")), u"");
}

TEST(StringUtil, HexRoundTripAndEdges) {
  const unsigned char bytes[] = {0x00, 0xAB};
  EXPECT_EQ(nbase::BinaryToHexString(bytes, sizeof(bytes)), "00ab");
  EXPECT_EQ(nbase::BinaryToHexString(std::string("\x01\xff", 2)), "01ff");
  struct Case {
    // Digits are read in pairs from the left. In "ABcd0g12" the pairs AB and cd give two bytes,
    // then "0g" ends the work, so the valid "12" behind it is not decoded. What was decoded before
    // the stop is kept.
    std::string hex;
    std::string expected;
  } cases[] = {
      {"00ab1", std::string("\x00\xab", 2)},  // odd last digit ignored
      {"0g", ""},                             // stops at a non-digit pair
      {"ABcd0g12", "\xab\xcd"},
      {"", ""},
      {"a", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(nbase::HexStringToBinary(c.hex), c.expected) << c.hex;

  // The length bounds the read even when no NUL follows the digits.
  const char unterminated[] = {'1', '2', '3'};
  std::string out;
  // The pair "12" gives the one byte 0x12 and the single "3" is left over. The return value counts
  // bytes written, not digits read.
  EXPECT_EQ(nbase::HexStringToBinary(unterminated, sizeof(unterminated), out), 1);
  EXPECT_EQ(out, "\x12");

  EXPECT_EQ(nbase::HexCharToInt8('F'), 15);
  // 255 is the answer for a character that is no hex digit; no real digit gives more than 15.
  EXPECT_EQ(nbase::HexCharToInt8('g'), 255);
  // This helper gives capital digits, unlike BinaryToHexString above, which writes lower case.
  EXPECT_EQ(base::extension::ToHex(11), 'B');
  EXPECT_EQ(base::extension::FromHex('b'), 11);
  EXPECT_EQ(base::extension::FromHex('B'), 11);
  EXPECT_EQ(base::extension::FromHex('7'), 7);
}

TEST(StringUtil, UtfConversions) {
  // The characters take one, two, three and four bytes, ten in all. In UTF-16 they are five units,
  // as the last one needs a surrogate pair.
  const std::string utf8 = "a\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80";  // a, é, 中, 😀
  const UTF16String utf16 = u"a\u00e9\u4e2d\U0001F600";
  EXPECT_EQ(nbase::UTF8ToUTF16(utf8), utf16);
  EXPECT_EQ(nbase::UTF16ToUTF8(utf16), utf8);
  // The explicit length puts a zero inside the text. Going to UTF-16 the conversion stops there,
  // while the opposite direction below carries the zero and what follows it across.
  EXPECT_EQ(nbase::UTF8ToUTF16(std::string("ab\0cd", 5)), u"ab");
  EXPECT_EQ(nbase::UTF16ToUTF8(UTF16String(u"ab\0c", 4)), std::string("ab\0c", 4));
  const uint16_t units[] = {0x61, 0x4E2D};
  EXPECT_EQ(nbase::UTF16ToUTF8(units, 2), "a\xE4\xB8\xAD");
  EXPECT_EQ(nbase::ASCIIToUTF16(std::string("ab\0c", 4)), u"ab");
  EXPECT_EQ(nbase::UTF16ToASCII(UTF16String(u"ab\0c", 4)), "ab");
  EXPECT_EQ(base::UTF8ToWide(utf8), L"a\u00e9\u4e2d\U0001F600");
  EXPECT_EQ(base::WideToUTF8(L"a\u00e9\u4e2d\U0001F600"), utf8);
}

TEST(StringUtil, MalformedUtf8BecomesReplacementCharacters) {
  // The number of replacements depends on where a sequence goes wrong. E4 B8 is a proper beginning
  // that lacks its end and becomes one. In ED A0 80 the second byte may not follow the first, so
  // each of the three bytes is replaced alone.
  struct Case {
    std::string input;
    UTF16String expected;
  } cases[] = {
      {"\xC3", u"\uFFFD"},                  // cut off by the end
      {"\xC3\xFF", u"\uFFFD\uFFFD"},        // 0xFF is no continuation byte
      {"\xC3\xF8x", u"\uFFFD\uFFFDx"},
      {"\x80", u"\uFFFD"},                  // stray continuation byte
      {"\xC0\xAF", u"\uFFFD\uFFFD"},        // overlong
      {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},  // surrogate
      {"\xE4\xB8", u"\uFFFD"},
  };
  for (const auto& c : cases) {
    base::string16 out;
    // False reports the damage, but the output is still filled, so a caller may show the repaired
    // text or refuse it.
    EXPECT_FALSE(base::UTF8ToUTF16(c.input.data(), c.input.size(), &out));
    EXPECT_EQ(out, c.expected);
  }
  std::string out8;
  // D800 is the first half of a surrogate pair with no second half. It becomes U+FFFD, which is EF
  // BF BD in UTF-8.
  const char16_t lone[] = {u'a', 0xD800};
  EXPECT_FALSE(base::UTF16ToUTF8(lone, 2, &out8));
  EXPECT_EQ(out8, "a\xEF\xBF\xBD");
}

TEST(StringUtil, EncodingValidation) {
  struct Case {
    bool (*validate)(const void*, unsigned);
    std::string input;
    bool valid;
  } cases[] = {
      {nbase::ValidateUTF8Stream, "", true},
      {nbase::ValidateUTF8Stream, "\xC3\xA9", true},
      {nbase::ValidateUTF8Stream, "a\xC3", false},
      {nbase::ValidateUTF8Stream, "\xC3\xF8", false},  // only 0x80-0xBF continue a sequence
      {nbase::ValidateUTF8Stream, "\xE4\xB8\xAD", true},
      {nbase::ValidateUTF8Stream, "\xE4\xB8", false},
      {nbase::ValidateUTF8Stream, "\xF8\x80", false},
      {nbase::ValidateUTF8Stream, "\x80", false},
      {nbase::ValidateGB2312Stream, "\xB0\xA1", true},
      {nbase::ValidateGB2312Stream, "\xF0\xA1", false},
      {nbase::ValidateGB2312Stream, "\xB0", false},
      {nbase::ValidateGBKStream, "\x81\x7F", true},
      {nbase::ValidateGBKStream, "\x81\x3F", false},
      {nbase::ValidateBIG5Stream, "\xA4\x40", true},
      {nbase::ValidateBIG5Stream, "\xA4\x7F", false},
      {nbase::ValidateBIG5Stream, "\xFA\x40", false},
  };
  for (const auto& c : cases) {
    // A heap copy of exactly the input's size lets ASan catch a read beyond it.
    std::vector<char> exact(c.input.begin(), c.input.end());
    EXPECT_EQ(c.validate(exact.data(), static_cast<unsigned>(exact.size())), c.valid)
        << nbase::BinaryToHexString(c.input);
  }
  // Indexed by the first byte of a sequence, the table gives its length, with 0 for a byte that
  // cannot start one. It judges by the leading bits alone: C0 has length 2 although the overlong
  // forms it begins are malformed.
  unsigned table[256];
  nbase::UTF8CreateLengthTable(table);
  EXPECT_EQ(table[0x7F], 1u);
  EXPECT_EQ(table[0x80], 0u);
  EXPECT_EQ(table[0xC0], 2u);
  EXPECT_EQ(table[0xEF], 3u);
  EXPECT_EQ(table[0xF7], 4u);
  EXPECT_EQ(table[0xF8], 0u);
}

// Well-formed UTF-8 is what a JSON string carries back byte for byte; every
// other byte string comes back changed, so the library refuses such ids.
TEST(StringUtil, WellFormedUTF8SurvivesJson) {
  const struct {
    std::string input;
    bool valid;
  } cases[] = {
      {"", true},
      {"msg-1", true},
      {"\xC3\xA9t\xC3\xA9", true},
      {"\xE4\xB8\xAD\xE6\x96\x87", true},
      {"\xEF\xBF\xBF", true},                 // U+FFFF
      {"\xF0\x90\x80\x80", true},             // U+10000
      {"\xF4\x8F\xBF\xBF", true},             // U+10FFFF
      {std::string("a\0b", 3), true},
      {"\xFF\xFE", false},
      {"id-\x80", false},                       // a lone continuation byte
      {"\xC3", false},                          // cut off
      {"\xC3\x41", false},                      // a lead without its continuation
      {"\xC0\xAF", false},                      // overlong '/'
      {"\xE0\x80\xAF", false},                  // overlong, three bytes
      {"\xF0\x80\x80\xAF", false},              // overlong, four bytes
      {"\xED\xA0\x80", false},                  // a surrogate half
      {"\xF4\x90\x80\x80", false},              // above U+10FFFF
      {"\xF8\x88\x80\x80\x80", false},          // five bytes
      {"\xE4\xB8", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(nbase::BinaryToHexString(c.input));
    EXPECT_EQ(nbase::IsWellFormedUTF8(c.input), c.valid);
    Json::Value object(Json::objectValue);
    object["id"] = c.input;
    Json::Value read;
    // Writing and parsing must succeed even for malformed bytes; otherwise there would be no id to
    // compare.
    ASSERT_TRUE(Json::Reader().parse(base::extension::WriteCompactJson(object), read));
    // Checked in both directions: a well-formed id comes back equal, and a refused one comes back
    // different, which shows that the validator refuses no more than it has to.
    EXPECT_EQ(read["id"].asString() == c.input, c.valid);
  }
}

TEST(StringUtil, NumberToText) {
  // The lowest values matter because they have no positive counterpart of the same type, so a
  // conversion that negates first would overflow.
  EXPECT_EQ(nbase::IntToString(INT_MIN), "-2147483648");
  EXPECT_EQ(nbase::UintToString(4294967295u), "4294967295");
  EXPECT_EQ(nbase::Int64ToString(INT64_MIN), "-9223372036854775808");
  EXPECT_EQ(nbase::Uint64ToString(UINT64_MAX), "18446744073709551615");
  EXPECT_EQ(nbase::IntToString16(-12), u"-12");
  EXPECT_EQ(nbase::Uint64ToString16(0), u"0");
  // The texts are the shortest that stand for the value: 0.1 has no tail of digits and 100 no
  // decimal point. Very large and very small values use an exponent, with a sign in front of it in
  // both directions.
  struct Case {
    double value;
    const char* text;
  } doubles[] = {{0.1, "0.1"}, {100, "100"}, {-2.5, "-2.5"}, {1e21, "1e+21"}, {1.5e-7, "1.5e-7"}, {0, "0"}};
  for (const auto& c : doubles) EXPECT_EQ(nbase::DoubleToString(c.value), c.text);
}

TEST(StringUtil, TextToNumber) {
  struct Case {
    std::string text;
    bool ok;
    int64_t value;
  } cases[] = {
      {"123", true, 123},
      {"-9223372036854775808", true, INT64_MIN},
      {"+5", true, 5},
      {"9223372036854775808", false, INT64_MAX},  // overflow saturates
      {"12a", false, 12},                         // partial value
      {" 12", false, 12},
      {"", false, 0},
      {"-", false, 0},
  };
  for (const auto& c : cases) {
    // Starting at -1 shows that the output is written even on failure: the empty text must leave
    // 0. A caller that ignores the return value would take 12 from "12a" for a good number.
    int64_t value = -1;
    EXPECT_EQ(nbase::StringToInt64(c.text, &value), c.ok) << c.text;
    EXPECT_EQ(value, c.value) << c.text;
  }
  int i = 0;
  // One more than the largest 32-bit int.
  EXPECT_FALSE(nbase::StringToInt("2147483648", &i));
  EXPECT_TRUE(nbase::StringToInt(UTF16String(u"42\0x", 4), &i));  // stops at U+0000
  EXPECT_EQ(i, 42);
  unsigned u = 0;
  EXPECT_FALSE(nbase::StringToUint("-1", &u));
  uint64_t u64 = 0;
  EXPECT_TRUE(nbase::StringToUint64("18446744073709551615", &u64));
  EXPECT_EQ(u64, UINT64_MAX);
  size_t size = 0;
  EXPECT_TRUE(nbase::StringToSizeT(UTF16String(u"77"), &size));
  EXPECT_EQ(size, 77u);
  double d = 0;
  EXPECT_TRUE(nbase::StringToDouble("2.5", &d));
  EXPECT_EQ(d, 2.5);
  EXPECT_FALSE(nbase::StringToDouble("2.5x", &d));
  // The "0x" in front may be given or left out.
  EXPECT_TRUE(nbase::HexStringToInt("0x1F", &i));
  EXPECT_EQ(i, 31);
  EXPECT_TRUE(nbase::HexStringToInt("ff", &i));
  EXPECT_EQ(i, 255);
  EXPECT_FALSE(nbase::HexStringToInt("fg", &i));
}

TEST(StringUtil, UrlEncodeAndDecode) {
  // A space becomes "+", the marks "-._~" stay, and other bytes turn into "%" with capital digits.
  // Decoding below takes digits of either case.
  EXPECT_EQ(base::extension::URLEncode("a b&c-._~/\xE4"), "a+b%26c-._~%2F%E4");
  struct Case {
    std::string encoded, decoded;
  } cases[] = {
      {"a+b%26c", "a b&c"},
      {"%e4%B8", "\xE4\xB8"},
      {"100%", "100%"},    // "%" at the end is copied
      {"x%4", "x%4"},      // one character after "%" is not enough
      {"%41%", "A%"},
  };
  for (const auto& c : cases) {
    // Exact-size heap buffer: ASan reports any read beyond the text.
    const std::string exact(c.encoded.begin(), c.encoded.end());
    EXPECT_EQ(base::extension::URLDecode(exact), c.decoded) << c.encoded;
  }
}

TEST(StringUtil, SizesAndRates) {
  // FormatBytes starts at KB, so 512 is half of one. FormatBps takes bytes and shows bits: 12500
  // bytes are 100000 bits, and divided by 1024 that is 97 whole Kbps. 12499 bytes are 99992 bits,
  // just under the step, and stay in bps.
  struct Case {
    std::string text, expected;
  } cases[] = {
      {base::extension::FormatBytes(512), "0.50KB"},
      {base::extension::FormatBytes(1048576), "1.00MB"},
      {base::extension::FormatBytes(1073741824.0 * 2), "2.00GB"},
      {base::extension::FormatBps(12500), "97Kbps"},
      {base::extension::FormatBps(12499), "99992bps"},
      {base::extension::FormatBps(131072), "1.00Mbps"},
      {base::extension::FormatBps(134217728), "1.00Gbps"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.text, c.expected);
}

TEST(StringUtil, GzipRoundTrip) {
  std::string text;
  for (int i = 0; i < 200; ++i) text += "the same line again and again\n";
  const std::string gz = base::extension::GetGZipData(text);
  ASSERT_FALSE(gz.empty());
  ASSERT_LT(gz.size(), text.size());
  EXPECT_EQ(static_cast<unsigned char>(gz[0]), 0x1f);
  EXPECT_EQ(static_cast<unsigned char>(gz[1]), 0x8b);

  std::vector<uint8_t> in(gz.begin(), gz.end());
  // Ten bytes more than the text needs, so that the length coming back can be told from the
  // capacity going in.
  std::vector<uint8_t> out(text.size() + 10);
  // The length works both ways: room available before the call, bytes written after it. It has to
  // be set again before each call.
  size_t out_len = out.size();
  ASSERT_EQ(base::extension::gzdecompress(in.data(), in.size(), out.data(), &out_len), 0);
  EXPECT_EQ(std::string(out.begin(), out.begin() + out_len), text);

  // A full output stops the inflation without error.
  size_t short_len = 10;
  ASSERT_EQ(base::extension::gzdecompress(in.data(), in.size(), out.data(), &short_len), 0);
  EXPECT_EQ(short_len, 10u);

  // An empty result is not limited to empty input: a single character gives one too, so callers
  // must be ready for it.
  EXPECT_EQ(base::extension::GetGZipData("x"), "");
  EXPECT_EQ(base::extension::GetGZipData(""), "");
  // Four bytes cannot even hold the ten-byte gzip header, so compression has to report an error.
  uint8_t small[4];
  size_t small_len = sizeof(small);
  EXPECT_NE(base::extension::gzcompress(reinterpret_cast<uint8_t*>(&text[0]), text.size(), small, &small_len), 0);
}

TEST(StringUtil, GzipDamagedOrCutStreamStaysInsideInput) {
  std::string text(4000, 'z');
  std::string gz = base::extension::GetGZipData(text);
  // The damage below hits index 10, just behind the ten-byte header, so the stream must reach
  // beyond it.
  ASSERT_GT(gz.size(), 12u);
  std::vector<uint8_t> out(text.size());

  std::vector<uint8_t> damaged(gz.begin(), gz.end());
  damaged[10] ^= 0xFF;  // first byte of the deflate data
  size_t out_len = out.size();
  EXPECT_EQ(base::extension::gzdecompress(damaged.data(), damaged.size(), out.data(), &out_len), -1);

  std::vector<uint8_t> cut(gz.begin(), gz.begin() + gz.size() / 2);
  out_len = out.size();
  // Input that ends early is no error: the call returns 0 with part of the text. The caller learns
  // that something is lacking from the length, not from the return value.
  EXPECT_EQ(base::extension::gzdecompress(cut.data(), cut.size(), out.data(), &out_len), 0);
  EXPECT_LT(out_len, text.size());
}

TEST(StringUtil, VersionAndPlatformInformation) {
  EXPECT_EQ(base::extension::GetSDKPublishVersion(), "7.3.0.1015");
  const auto& commit = base::extension::GetGitCommitInfo();
  EXPECT_EQ(commit.commit_id.size(), 40u);
  // The same number ends the version text above, so both expectations change together.
  EXPECT_EQ(commit.build_number, "1015");
  EXPECT_GT(base::extension::GetOSVersion(), 0);
  EXPECT_EQ(base::extension::GetOSVersionString(), "Linux");
  EXPECT_EQ(base::extension::GetDiskSpaceInfo(""), 0);
  EXPECT_GT(base::extension::GetDiskSpaceInfo("/tmp/anything"), 0);
  EXPECT_TRUE(base::extension::GetHardwareInfo().reserved.empty());
  // Setting zero first gives a known start, so the 13 read later must come from the second call.
  base::extension::SetErrorNo(0);
  EXPECT_EQ(base::extension::GetErrorNo(), 0);
  base::extension::SetErrorNo(13);
  EXPECT_EQ(base::extension::GetErrorNo(), 13);
}

}  // namespace
