// The state a resumable download keeps beside its file: it is read back only
// for the download that wrote it, with the position the range sink rewrites
// in place.
#include "core/core/transfer/resume_state.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "support/scoped_temp_dir.h"

namespace {

constexpr char kUrl[] = "http://127.0.0.1:8080/bucket/object?token=secret";
constexpr int64_t kSize = 300000;

// The first 8 bytes as the HTTP client's range sink writes them.
void WritePosition(const std::string& path, int64_t stored) {
  std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
  for (int i = 0; i < 8; ++i)
    file.put(static_cast<char>(static_cast<uint64_t>(stored) >> (8 * i)));
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(ResumeState, IsReadOnlyForTheDownloadThatWroteIt) {
  testing_support::ScopedTempDir temp;
  struct Case {
    const char* what;
    std::function<void(const std::string&)> make;
    std::string url;
    int64_t size;
    bool read;
    int64_t stored;
  };
  const auto fresh = [](const std::string& path) { ASSERT_TRUE(base::core::CreateResumeState(path, kUrl, kSize)); };
  const Case cases[] = {
      {"fresh", fresh, kUrl, kSize, true, 0},
      {"after stored bytes",
       [&](const std::string& path) {
         fresh(path);
         WritePosition(path, 123456);
       },
       kUrl, kSize, true, 123456},
      {"another URL", fresh, std::string(kUrl) + "&x", kSize, false, 0},
      {"another size", fresh, kUrl, kSize + 1, false, 0},
      {"the earlier form, a position alone",
       [](const std::string& path) {
         std::ofstream(path, std::ios::binary) << std::string("\x40\xe2\x01\0\0\0\0\0", 8);
       },
       kUrl, kSize, false, 0},
      {"cut short",
       [&](const std::string& path) {
         fresh(path);
         std::filesystem::resize_file(path, 47);
       },
       kUrl, kSize, false, 0},
      {"grown",
       [&](const std::string& path) {
         fresh(path);
         std::ofstream(path, std::ios::binary | std::ios::app) << "x";
       },
       kUrl, kSize, false, 0},
      {"absent", [](const std::string&) {}, kUrl, kSize, false, 0},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = temp.Append("state" + std::to_string(n++) + ".cfg");
    c.make(path);
    int64_t stored = -1;
    EXPECT_EQ(base::core::ReadResumeState(path, c.url, c.size, stored), c.read);
    if (c.read) {
      EXPECT_EQ(stored, c.stored);
    }
  }
  // The URL's query (a token, say) is not written to the disk.
  const std::string path = temp.Append("private.cfg");
  fresh(path);
  EXPECT_EQ(ReadAll(path).find("secret"), std::string::npos);
}

// The object the stored bytes are of: the first answer's validator, once
// recorded, reads back as it was; a state that never recorded one, or one
// of the version before (which had no place for it), still reads, with no
// validator known, so its bytes are not resumed; a validator that is no
// header text is not recorded.
TEST(ResumeState, TellsWhichObjectTheStoredBytesAreOf) {
  testing_support::ScopedTempDir temp;
  const std::string url = kUrl;
  std::string digest_of_url;
  {
    // The version before: the first 48 bytes of a fresh state.
    const std::string path = temp.Append("probe.cfg");
    ASSERT_TRUE(base::core::CreateResumeState(path, kUrl, kSize));
    digest_of_url = ReadAll(path).substr(16, 32);
  }
  struct Case {
    const char* what;
    std::function<void(const std::string&)> make;
    bool read;
    bool known;
    std::string validator;
  };
  const auto record = [](const std::string& path, const std::string& validator, bool recorded) {
    FILE* file = base::core::CreateResumeStateFile(path, kUrl, kSize);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(base::core::RecordResumeValidator(file, validator), recorded);
    fclose(file);
    WritePosition(path, 1000);
  };
  const Case cases[] = {
      {"a strong tag", [&](const std::string& p) { record(p, "\"17-300000\"", true); }, true, true,
       "\"17-300000\""},
      {"a date", [&](const std::string& p) { record(p, "Wed, 21 Oct 2015 07:28:00 GMT", true); }, true, true,
       "Wed, 21 Oct 2015 07:28:00 GMT"},
      {"none given", [&](const std::string& p) { record(p, "", true); }, true, true, ""},
      {"a tag recorded over a longer one",
       [&](const std::string& p) {
         record(p, std::string(300, 'a'), true);
         FILE* file = fopen(p.c_str(), "rb+");
         ASSERT_NE(file, nullptr);
         EXPECT_TRUE(base::core::RecordResumeValidator(file, "\"b\""));
         fclose(file);
       },
       true, true, "\"b\""},
      {"a line break", [&](const std::string& p) { record(p, "\"a\"\r\nX-Other: 1", false); }, true, false, ""},
      {"too long",
       [&](const std::string& p) { record(p, std::string(base::core::kMaxResumeValidator + 1, 'a'), false); }, true,
       false, ""},
      {"never recorded",
       [&](const std::string& p) {
         ASSERT_TRUE(base::core::CreateResumeState(p, kUrl, kSize));
         WritePosition(p, 1000);
       },
       true, false, ""},
      {"the version before",
       [&](const std::string& p) {
         std::string bytes("\xe8\x03\0\0\0\0\0\0", 8);
         for (int i = 0; i < 8; ++i)
           bytes.push_back(static_cast<char>(static_cast<uint64_t>(kSize) >> (8 * i)));
         std::ofstream(p, std::ios::binary) << bytes << digest_of_url;
       },
       true, false, ""},
      {"a recorded length past the file",
       [&](const std::string& p) {
         record(p, "\"abc\"", true);
         std::filesystem::resize_file(p, std::filesystem::file_size(p) - 1);
       },
       false, false, ""},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = temp.Append("validated" + std::to_string(n++) + ".cfg");
    c.make(path);
    base::core::ResumeState state;
    ASSERT_EQ(base::core::ReadResumeState(path, url, kSize, state), c.read);
    if (c.read) {
      EXPECT_EQ(state.stored, 1000);
      EXPECT_EQ(state.validator_known, c.known);
      EXPECT_EQ(state.validator, c.validator);
    }
  }
}

}  // namespace
