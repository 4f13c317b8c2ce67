#ifndef YUB_LIB_API_YUB_TOOLS_PROVIDER_H_
#define YUB_LIB_API_YUB_TOOLS_PROVIDER_H_

#include <cstdint>
#include <string>

#include "extension/memory/singleton.h"
#include "yub_lib/helper/attachment_dir.h"

namespace yub {

// Digests, identifiers, folders and the process proxy for the C interface,
// and the allocator of every text the C interface returns to the host.
// Stateless: every operation runs on the caller's thread. A null text
// argument reads as the empty text. Every returned text is malloc'ed,
// NUL-terminated, never null unless memory ran out, and freed by the host
// with yub_global_free_str_buf.
class YubToolsProvider : public nbase::Singleton<YubToolsProvider, true> {
 public:
  ~YubToolsProvider() override = default;

  // A zero-filled buffer of length + 1 bytes; null when length is negative
  // or memory ran out.
  static char* MallocStrBuf(int32_t length);
  // A host-owned copy of `text`.
  static char* CopyStrBuf(const std::string& text);

  char* GetMD5(const char* text);
  // "" when the file cannot be opened.
  char* GetFileMD5(const char* path);
  char* GetUUID();
  char* GetUserAppDataPath(const char* account);
  // "" when the account is null or empty once trimmed.
  char* GetUserSpecificAppDataPath(const char* account, AppDataType type);
  char* GetLocalAppDataDir();
  char* GetCurrentModuleDir();
  // Type 0 clears the proxy; 1 (HTTP) and 6 (SOCKS5) keep the user name and
  // password; 4 and 5 (SOCKS4, SOCKS4A) drop them; any other type, or a port
  // outside 0-65535, changes nothing. The host is resolved here, blocking.
  // The host's first address by the system resolver (logged with
  // `resolved_line`), or the host as given when it is one or cannot be found.
  // Blocks the caller's thread.
  static std::string ResolveProxyHost(const std::string& host, const char* resolved_line);
  void SetGlobalProxy(int32_t type, const char* host, int32_t port, const char* user, const char* password);

 private:
  friend class nbase::Singleton<YubToolsProvider, true>;
  YubToolsProvider() = default;
};

}  // namespace yub

#endif  // YUB_LIB_API_YUB_TOOLS_PROVIDER_H_
