#include "core/core/transfer/resume_state.h"

#include "base/files/file_path.h"
#include "base/files/file_util.h"
#include "base/files/regular_file.h"
#include "core/core/system_info.h"

namespace base {
namespace core {

namespace {

constexpr size_t kNumberBytes = 8;
constexpr size_t kDigestBytes = 32;
constexpr size_t kStateBytes = 2 * kNumberBytes + kDigestBytes;

void AppendNumber(std::string& out, int64_t value) {
  const uint64_t bits = static_cast<uint64_t>(value);
  for (size_t i = 0; i < kNumberBytes; ++i)
    out.push_back(static_cast<char>(bits >> (8 * i)));
}

int64_t NumberAt(const std::string& in, size_t at) {
  uint64_t bits = 0;
  for (size_t i = kNumberBytes; i > 0; --i)
    bits = (bits << 8) | static_cast<unsigned char>(in[at + i - 1]);
  return static_cast<int64_t>(bits);
}

}  // namespace

FILE* CreateResumeStateFile(const std::string& path, const std::string& url, int64_t size) {
  std::string state;
  AppendNumber(state, 0);
  AppendNumber(state, size);
  state += GetMD5(url);
  FILE* file = base::CreateNewRegularFile(base::FilePath(path), true);
  if (file && (fwrite(state.data(), 1, state.size(), file) != kStateBytes || fflush(file) != 0)) {
    (void)base::CloseFile(file);
    return nullptr;
  }
  return file;
}

bool CreateResumeState(const std::string& path, const std::string& url, int64_t size) {
  FILE* file = CreateResumeStateFile(path, url, size);
  return file && base::CloseFile(file);
}

bool ReadResumeState(FILE* file, const std::string& url, int64_t size, int64_t& stored) {
  // The length first: a large file of another kind is never read whole.
  if (base::RegularFileSizeOf(file) != static_cast<int64_t>(kStateBytes) || fseeko(file, 0, SEEK_SET) != 0)
    return false;
  std::string state(kStateBytes, '\0');
  if (fread(&state[0], 1, state.size(), file) != state.size())
    return false;
  if (NumberAt(state, kNumberBytes) != size || state.compare(2 * kNumberBytes, kDigestBytes, GetMD5(url)) != 0)
    return false;
  stored = NumberAt(state, 0);
  return true;
}

bool ReadResumeState(const std::string& path, const std::string& url, int64_t size, int64_t& stored) {
  // Only a regular file of one link is read: a link planted at the name is
  // no state.
  FILE* file = base::OpenRegularFile(base::FilePath(path), false);
  const bool read = file && ReadResumeState(file, url, size, stored);
  return base::CloseFile(file) && read;
}

}  // namespace core
}  // namespace base
