/*
 * Answers the C interface's text queries by building a std::string and handing the host a heap
 * copy of it. The copies come from CopyStrBuf, which takes its block from MallocStrBuf, so a
 * single calloc backs what the host later frees. Null arguments turn into empty text in Text, and
 * account names pass through FolderAccount before a folder is looked up. The proxy call only
 * converts its arguments and passes them to the network layer.
 */
#include "yub_lib/api/yub_tools_provider.h"

#include <cstdlib>
#include <cstring>

#include "core/core/system_info.h"
#include "extension/file_util/file_util.h"
#include "extension/file_util/path_util.h"
#include "extension/log/log.h"
#include "extension/strings/string_util.h"
#include "net/proxy/proxy_conf.h"
#include "net/yub_net_util.h"
#include "yub_lib/helper/user_data_path.h"
#include "yub_lib/login/login_helper.h"

namespace yub {

namespace {

std::string Text(const char* text) { return text ? std::string(text) : std::string(); }

// The account a host names a folder by, keyed as the login keys it.
std::string FolderAccount(const char* account) {
  return LoginHelper::NormalizeAccount(nbase::StringTrim(Text(account)));
}

}  // namespace

char* YubToolsProvider::MallocStrBuf(int32_t length) {
  if (length < 0)
    return nullptr;
  // The length is widened before 1 is added, so INT32_MAX cannot overflow. The zero fill supplies
  // the terminating NUL that CopyStrBuf relies on.
  return static_cast<char*>(std::calloc(static_cast<size_t>(length) + 1, 1));
}

char* YubToolsProvider::CopyStrBuf(const std::string& text) {
  // MallocStrBuf takes a 32-bit length; a longer text would be cut or turn negative in the cast
  // below.
  if (text.size() > static_cast<size_t>(INT32_MAX))
    return nullptr;
  char* buffer = MallocStrBuf(static_cast<int32_t>(text.size()));
  if (buffer)
    std::memcpy(buffer, text.data(), text.size());
  return buffer;
}

char* YubToolsProvider::GetMD5(const char* text) { return CopyStrBuf(base::core::GetMD5(Text(text))); }

char* YubToolsProvider::GetFileMD5(const char* path) {
  std::string md5;
  const std::string file = Text(path);
  if (!file.empty())
    nbase::CalculateFileMd5(file, md5);
  return CopyStrBuf(md5);
}

char* YubToolsProvider::GetUUID() { return CopyStrBuf(base::core::GetUUID()); }

char* YubToolsProvider::GetUserAppDataPath(const char* account) {
  return CopyStrBuf(tools::GetUserAppDataPath(FolderAccount(account)));
}

char* YubToolsProvider::GetUserSpecificAppDataPath(const char* account, AppDataType type) {
  const std::string key = FolderAccount(account);
  // Without this check an empty account would still get a path with the type's folder appended.
  if (key.empty())
    return CopyStrBuf(std::string());
  std::string folder;
  GetAttachmentDirName(type, folder);
  return CopyStrBuf(tools::GetUserAppDataPath(key) + folder + "/");
}

char* YubToolsProvider::GetLocalAppDataDir() { return CopyStrBuf(base::extension::GetLocalAppDataDir()); }

char* YubToolsProvider::GetCurrentModuleDir() {
  return CopyStrBuf(base::extension::GetCurrentModuleDirectory());
}

std::string YubToolsProvider::ResolveProxyHost(const std::string& host, const char* resolved_line) {
  const std::string resolved = net::ResolveProxyHost(host);
  if (resolved != host)
    YLOG_APP(resolved_line) << resolved;
  return resolved;
}

void YubToolsProvider::SetGlobalProxy(int32_t type, const char* host, int32_t port, const char* user,
                                      const char* password) {
  net::SetProcessProxy(type, Text(host), port, Text(user), Text(password));
}

}  // namespace yub
