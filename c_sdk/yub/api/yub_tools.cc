#include "yub_sdk/yub_tools.h"

#include "yub_lib/api/yub_tools_provider.h"

// Synchronous getters on the caller's thread; they write no log line.
namespace {
yub::YubToolsProvider* Tools() { return yub::YubToolsProvider::GetInstance(); }
}  // namespace

extern "C" {

char* yub_tool_get_user_appdata_dir(const char* account_id) { return Tools()->GetUserAppDataPath(account_id); }

char* yub_tool_get_user_specific_appdata_dir(const char* account_id, int app_data_type) {
  return Tools()->GetUserSpecificAppDataPath(account_id, static_cast<yub::AppDataType>(app_data_type));
}

char* yub_tool_get_local_appdata_dir(void) { return Tools()->GetLocalAppDataDir(); }

char* yub_tool_get_cur_module_dir(void) { return Tools()->GetCurrentModuleDir(); }

char* yub_tool_get_md5(const char* input) { return Tools()->GetMD5(input); }

char* yub_tool_get_file_md5(const char* file_path) { return Tools()->GetFileMD5(file_path); }

char* yub_tool_get_uuid(void) { return Tools()->GetUUID(); }

}  // extern "C"
