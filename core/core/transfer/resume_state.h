// The state a resumable download keeps beside its file between attempts and
// runs: how many bytes are stored so far, and which download they belong to.
// Any thread; no state of its own.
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
// Writes a fresh state (nothing stored yet) for `url` of `size` bytes, in a
// new regular file: whatever was at the path (a link included) is removed.
[[nodiscard]] bool CreateResumeState(const std::string& path, const std::string& url, int64_t size);
// The same, left open for reading and writing (the range writer goes on
// through it); null when it cannot be made. The caller closes it.
FILE* CreateResumeStateFile(const std::string& path, const std::string& url, int64_t size);
// The bytes stored when `path` holds a state of this very download; false
// when it is absent, no regular file of one link (a link is not followed),
// damaged, of the earlier 8-byte form (which named no download) or another
// download's.
[[nodiscard]] bool ReadResumeState(const std::string& path, const std::string& url, int64_t size,
                                   int64_t& stored);
// The same, of a state file already open (read from its start).
[[nodiscard]] bool ReadResumeState(FILE* file, const std::string& url, int64_t size, int64_t& stored);

}  // namespace core
}  // namespace base

#endif  // CORE_CORE_TRANSFER_RESUME_STATE_H_
