/*
 * Pins the exact bytes a multipart form body produces and the map a slash-style command line
 * parses into. The multipart tests add parts one after another and compare the whole stream with a
 * literal, so any change in header order, spacing or line breaks fails. The command-line table
 * sends each text through both the static parse and the constructor and expects the same map from
 * each.
 */
#include <fstream>
#include <map>
#include <string>

#include <gtest/gtest.h>

#include "extension/command_line.h"
#include "extension/http_multipart.h"
#include "support/scoped_temp_dir.h"

namespace {

TEST(HttpMultipart, GoldenBodyBytes) {
  testing_support::ScopedTempDir dir;
  const std::string file = dir.Append("report.bin");
  // The explicit length 3 is what keeps the leading NUL; without it the string would end up empty.
  // The temporary stream closes at the end of the statement, so the bytes are on disk before
  // AddFile reads them.
  std::ofstream(file, std::ios::binary) << std::string("\x00\x01z", 3);

  HttpMultipart body("B0undary");
  body.AddJson("a", "{}");
  body.AddPlainText("note", "hi there");
  body.AddFile("upload", file, "report.bin");
  // An unreadable file still yields a part: its headers are followed by an empty body, hence the
  // two bare line breaks before "--Second".
  body.AddFile("gone", dir.Append("missing"), "m.txt");
  // A new boundary applies from the next part on. The four earlier parts keep "--B0undary", while
  // the late part, the closing delimiter and the HTTP header use "Second".
  body.SetBoundary("Second");
  body.AddPlainText("late", "x");
  body.EndBoundary();

  const std::string want = std::string(
      "--B0undary\r\n"
      "Content-Disposition: form-data; name=\"a\"\r\n"
      "Content-Type: application/json\r\n"
      "\r\n"
      "{}\r\n"
      "--B0undary\r\n"
      "Content-Disposition: form-data; name=\"note\"\r\n"
      "Content-Type: text/plain\r\n"
      "\r\n"
      "hi there\r\n"
      "--B0undary\r\n"
      "Content-Disposition: form-data; name=\"upload\";filename=\"report.bin\"\r\n"
      "Content-Type: application/octet-stream\r\n"
      "\r\n") + std::string("\x00\x01z", 3) + std::string(
      "\r\n"
      "--B0undary\r\n"
      "Content-Disposition: form-data; name=\"gone\";filename=\"m.txt\"\r\n"
      "Content-Type: application/octet-stream\r\n"
      "\r\n"
      "\r\n"
      "--Second\r\n"
      "Content-Disposition: form-data; name=\"late\"\r\n"
      "Content-Type: text/plain\r\n"
      "\r\n"
      "x\r\n"
      "--Second--\r\n");
  EXPECT_EQ(body.GetStream().str(), want);
  EXPECT_EQ(body.GetHttpHeader(), "multipart/form-data; boundary=Second");
}

TEST(HttpMultipart, SingleJsonPartExactly) {
  HttpMultipart body("xyz");
  body.AddJson("a", "{}");
  body.EndBoundary();
  EXPECT_EQ(body.GetStream().str(),
            "--xyz\r\nContent-Disposition: form-data; name=\"a\"\r\nContent-Type: application/json\r\n"
            "\r\n{}\r\n--xyz--\r\n");
}

TEST(HttpMultipart, NamesCannotBreakTheBody) {
  HttpMultipart body("b");
  // Quotes, CR and LF come out as %22, %0D and %0A, so a name stays within its one header line.
  // EndBoundary is not called, so no closing delimiter is expected.
  body.AddPlainText("x\"\r\nContent-Type: evil", "v");
  body.AddFile("f", "/nonexistent", "a\".txt\r\n");
  EXPECT_EQ(body.GetStream().str(),
            "--b\r\nContent-Disposition: form-data; name=\"x%22%0D%0AContent-Type: evil\"\r\n"
            "Content-Type: text/plain\r\n\r\nv\r\n"
            "--b\r\nContent-Disposition: form-data; name=\"f\";filename=\"a%22.txt%0D%0A\"\r\n"
            "Content-Type: application/octet-stream\r\n\r\n\r\n");
}

TEST(CommandLine, ParsesSwitchesIntoAMap) {
  typedef std::map<std::string, std::string> Map;
  const struct {
    const char* text;
    bool parsed;
    Map want;
  } cases[] = {
      {"/port 80 /name \"two words\" /flag", true,
       {{"port", "80"}, {"name", "two words"}, {"flag", ""}}},
      {"/a 1 /a 2", true, {{"a", "2"}}},
      {"", false, {}},
      {"///", false, {}},
      {"/q \"\" /s \" /t  spaced  ", true, {{"q", ""}, {"s", "\""}, {"t", "spaced"}}},
      {"/url http://host/x", true, {{"url", "http:"}, {"host", ""}, {"x", ""}}},
      {"/Case x /case y", true, {{"Case", "x"}, {"case", "y"}}},
  };
  for (const auto& c : cases) {
    Map parsed;
    EXPECT_EQ(nbase::CommandLine::Parse(c.text, parsed), c.parsed) << c.text;
    EXPECT_EQ(parsed, c.want) << c.text;
    EXPECT_EQ(nbase::CommandLine(c.text).GetMap(), c.want) << c.text;
  }
}

TEST(CommandLine, GetAndIsExist) {
  nbase::CommandLine line("/port 80 /flag");
  // The stale text proves that Get overwrites its output, clearing it even when the switch is
  // missing.
  std::string value = "stale";
  EXPECT_TRUE(line.Get("port", value));
  EXPECT_EQ(value, "80");
  EXPECT_TRUE(line.IsExist("flag"));
  EXPECT_TRUE(line.Get("flag", value));
  EXPECT_EQ(value, "");
  value = "stale";
  EXPECT_FALSE(line.Get("missing", value));
  EXPECT_EQ(value, "");
  EXPECT_FALSE(line.IsExist("Port"));

  std::map<std::string, std::string> kept{{"k", "v"}};
  // A failed parse leaves entries that were already in the caller's map.
  EXPECT_FALSE(nbase::CommandLine::Parse("//", kept));
  EXPECT_EQ(kept.size(), 1u);

}

}  // namespace
