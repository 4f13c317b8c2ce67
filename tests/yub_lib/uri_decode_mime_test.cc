/*
 * Checks two lookup-based helpers: percent-decoding of URIs and the choice of a MIME type from a
 * file extension. Both are lenient: a malformed escape is copied through, and an unknown extension
 * gets the generic binary type. The last test calls the MIME lookup from several threads at once,
 * where the answers must agree.
 */
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/core/transfer/mime_type.h"
#include "yub_lib/helper/uri_decode.h"

namespace yub {
namespace {

TEST(UriDecodeMime, DecodesEscapesAndKeepsEverythingElse) {
  const struct {
    std::string in;
    // A std::string and not a character pointer, since "%00z" decodes to a zero byte followed by
    // "z" and needs its explicit length of 2.
    std::string out;
  } cases[] = {
      {"%41", "A"},
      {"ab%2F", "ab/"},                        // an escape at the very end
      {"a%2fb%2Fc", "a/b/c"},                  // both letter cases
      {"x%4", "x%4"},                          // one digit left at the end
      {"%4g1", "%4g1"},                        // not a digit
      {"%%41", "%A"},                          // "%" then an escape
      {"a+b", "a+b"},
      {"", ""},
      {"%", "%"},
      {"%00z", std::string("\0z", 2)},
      {"%e4%b8%ad", "\xe4\xb8\xad"},
      {"100%", "100%"},
  };
  // In "%%41" the first "%" is not followed by two hexadecimal digits, so it is copied alone.
  // Decoding resumes at the very next character, where "%41" gives "A".
  for (const auto& c : cases)
    EXPECT_EQ(UriDecode(c.in), c.out) << c.in;
}

TEST(UriDecodeMime, HexTableKnowsOnlyHexDigits) {
  int digits = 0;
  // 255 marks a byte that is not a hexadecimal digit. The 22 others are 10 decimal digits and 6
  // letters in each case.
  for (int i = 0; i < 256; ++i)
    digits += HEX2DEC[i] != 255;
  EXPECT_EQ(digits, 22);
  EXPECT_EQ(HEX2DEC['F'], 15);
  EXPECT_EQ(HEX2DEC['f'], 15);
  EXPECT_EQ(HEX2DEC['9'], 9);
}

TEST(UriDecodeMime, MimeTypesByExactExtension) {
  // The match is case-sensitive and includes the dot, so ".PNG" and "png" both get the fallback
  // type.
  const struct {
    const char* extension;
    const char* type;
  } cases[] = {
      {".jpeg", "image/jpeg"},   {".jpg", "image/jpeg"},           {".png", "image/png"},
      {".gif", "image/gif"},     {".bm", "image/bmp"},             {".docx", "application/msword"},
      {".xlsx", "application/vnd.ms-excel"},                       {".pptx", "application/vnd.ms-powerpoint"},
      {".pdf", "application/pdf"}, {".amr", "audio/mpeg"},         {".aac", "audio/mpeg"},
      {".PNG", "application/octet-stream"},                        {".mp4", "application/octet-stream"},
      {"png", "application/octet-stream"},                         {"", "application/octet-stream"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(base::core::GetMimeType(c.extension), c.type) << c.extension;
}

TEST(UriDecodeMime, FirstLookupsFromManyThreadsAgree) {
  std::vector<std::thread> threads;
  // Sized before the threads start: each thread writes its own element, so no lock is needed and
  // nothing is reallocated under them.
  std::vector<std::string> results(8);
  for (size_t i = 0; i < results.size(); ++i)
    threads.emplace_back([&results, i] { results[i] = base::core::GetMimeType(".gif"); });
  // The results may be read only after every thread has been joined.
  for (auto& t : threads)
    t.join();
  for (const auto& r : results)
    EXPECT_EQ(r, "image/gif");
}

}  // namespace
}  // namespace yub
