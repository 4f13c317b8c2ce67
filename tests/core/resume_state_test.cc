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

}  // namespace
