#include "core/core/transfer/resume_state.h"

#include <unistd.h>

#include "base/files/file_path.h"
#include "base/files/file_util.h"
#include "base/files/regular_file.h"
#include "core/core/system_info.h"

namespace base {
namespace core {

namespace {

constexpr size_t kNumberBytes = 8;
constexpr size_t kDigestBytes = 32;
// The earlier form: the position, the size and the URL's digest.
constexpr size_t kEarlierStateBytes = 2 * kNumberBytes + kDigestBytes;
// Then the mark, and the validator's length.
constexpr size_t kMarkAt = kEarlierStateBytes;
constexpr size_t kLengthBytes = 2;
constexpr size_t kStateBytes = kEarlierStateBytes + 1 + kLengthBytes;
constexpr char kValidatorRecorded = 1;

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

// Whether `text` may go into a request's header as it is: a state beside the
// host's path is no trusted source, and a line break would add headers.
bool HeaderText(const std::string& text) {
  if (text.size() > kMaxResumeValidator)
    return false;
  for (char c : text) {
    const unsigned char byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7f)
      return false;
  }
  return true;
}

bool WriteAt(FILE* file, size_t at, const std::string& bytes) {
  return fseeko(file, static_cast<off_t>(at), SEEK_SET) == 0 &&
         fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size() && fflush(file) == 0;
}

}  // namespace

FILE* CreateResumeStateFile(const std::string& path, const std::string& url, int64_t size) {
  std::string state;
  AppendNumber(state, 0);
  AppendNumber(state, size);
  state += GetMD5(url);
  state.append(1 + kLengthBytes, '\0');  // no validator known yet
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

bool RecordResumeValidator(FILE* file, const std::string& validator) {
  if (!file || !HeaderText(validator))
    return false;
  // The text first, still unmarked, then the mark: a state cut off between
  // the two keeps no validator, and is not resumed.
  std::string tail(1, '\0');
  tail.push_back(static_cast<char>(validator.size() & 0xff));
  tail.push_back(static_cast<char>(validator.size() >> 8));
  tail += validator;
  return WriteAt(file, kMarkAt, tail) && ftruncate(fileno(file), static_cast<off_t>(kMarkAt + tail.size())) == 0 &&
         WriteAt(file, kMarkAt, std::string(1, kValidatorRecorded));
}

bool ReadResumeState(FILE* file, const std::string& url, int64_t size, ResumeState& state) {
  // The length first: a large file of another kind is never read whole.
  const int64_t length = base::RegularFileSizeOf(file);
  if ((length != static_cast<int64_t>(kEarlierStateBytes) &&
       (length < static_cast<int64_t>(kStateBytes) ||
        length > static_cast<int64_t>(kStateBytes + kMaxResumeValidator))) ||
      fseeko(file, 0, SEEK_SET) != 0)
    return false;
  std::string bytes(static_cast<size_t>(length), '\0');
  if (fread(&bytes[0], 1, bytes.size(), file) != bytes.size())
    return false;
  if (NumberAt(bytes, kNumberBytes) != size || bytes.compare(2 * kNumberBytes, kDigestBytes, GetMD5(url)) != 0)
    return false;
  ResumeState read;
  read.stored = NumberAt(bytes, 0);
  if (bytes.size() > kEarlierStateBytes) {
    const size_t text = static_cast<unsigned char>(bytes[kMarkAt + 1]) |
                        (static_cast<size_t>(static_cast<unsigned char>(bytes[kMarkAt + 2])) << 8);
    if (kStateBytes + text != bytes.size())
      return false;
    read.validator = bytes.substr(kStateBytes);
    read.validator_known = bytes[kMarkAt] == kValidatorRecorded && HeaderText(read.validator);
    if (!read.validator_known)
      read.validator.clear();
  }
  state = std::move(read);
  return true;
}

bool ReadResumeState(const std::string& path, const std::string& url, int64_t size, ResumeState& state) {
  // Only a regular file of one link is read: a link planted at the name is
  // no state.
  FILE* file = base::OpenRegularFile(base::FilePath(path), false);
  const bool read = file && ReadResumeState(file, url, size, state);
  return base::CloseFile(file) && read;
}

bool ReadResumeState(const std::string& path, const std::string& url, int64_t size, int64_t& stored) {
  ResumeState state;
  if (!ReadResumeState(path, url, size, state))
    return false;
  stored = state.stored;
  return true;
}

}  // namespace core
}  // namespace base
