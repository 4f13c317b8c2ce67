// The state a resumable download keeps beside its file between attempts and
// runs: how many bytes are stored so far, which download they belong to, and
// which object they are of (the store's validator). Any thread; no state of
// its own.
#ifndef CORE_CORE_TRANSFER_RESUME_STATE_H_
#define CORE_CORE_TRANSFER_RESUME_STATE_H_

#include <cstdint>
#include <cstdio>
#include <string>

namespace base {
namespace core {

// The file holds, little-endian, the bytes stored (8 bytes, first: the HTTP
// client's range sink rewrites them in place as it stores), the size the
// download declared (8 bytes), then the MD5 text of its URL (32 bytes: a URL
// may carry a token, which stays off the disk). A state that names another
// URL or size belongs to another download and must not be resumed: its bytes
// would land in the wrong file.
//
// Then the object's validator: one byte, 1 once the first answer's validator
// is recorded (0 before), its length (2 bytes) and its text: the store's
// strong ETag, else its Last-Modified, as an If-Range header carries it;
// empty when the store gave none. The earlier form ends before that byte:
// it still reads, with no validator known, and so does a state whose first
// answer never came; neither is resumed, since nothing tells which object
// its bytes are of. (A reader of the earlier form refuses this one, whose
// length it does not know: it starts over.)
struct ResumeState {
  int64_t stored = 0;
  bool validator_known = false;
  std::string validator;  // empty: the store gave none
};

// The longest validator kept: a longer one is not recorded, so a resume of
// its object starts over.
constexpr size_t kMaxResumeValidator = 512;

// Writes a fresh state (nothing stored yet, no validator known) for `url` of
// `size` bytes, in a new regular file: whatever was at the path (a link
// included) is removed.
[[nodiscard]] bool CreateResumeState(const std::string& path, const std::string& url, int64_t size);
// The same, left open for reading and writing (the range writer goes on
// through it); null when it cannot be made. The caller closes it.
FILE* CreateResumeStateFile(const std::string& path, const std::string& url, int64_t size);
// Records the validator of the answer the stored bytes come from (empty: the
// store gave none) in an open state; false when it cannot be written or is
// no header text (too long, a control character): the state then keeps no
// validator, and its bytes are not resumed.
[[nodiscard]] bool RecordResumeValidator(FILE* file, const std::string& validator);
// The state when `path` holds one of this very download; false when it is
// absent, no regular file of one link (a link is not followed), damaged, of
// the first 8-byte form (which named no download) or another download's.
[[nodiscard]] bool ReadResumeState(const std::string& path, const std::string& url, int64_t size,
                                   ResumeState& state);
// The same, of a state file already open (read from its start).
[[nodiscard]] bool ReadResumeState(FILE* file, const std::string& url, int64_t size, ResumeState& state);
// Only the bytes stored.
[[nodiscard]] bool ReadResumeState(const std::string& path, const std::string& url, int64_t size,
                                   int64_t& stored);

}  // namespace core
}  // namespace base

#endif  // CORE_CORE_TRANSFER_RESUME_STATE_H_
