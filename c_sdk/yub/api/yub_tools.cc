/*
 * Gives the host values it can fetch at once (data folders, MD5 texts, a UUID) and two services
 * that answer by callback, a word filter and audio to text. A getter passes the door, asks the
 * tools provider and returns the provider's pointer as it is; only a refused getter makes its own
 * empty text through ReturnText. The services go through MiscManager, and the filter's answer can
 * arrive before its call has returned. No state is kept here.
 */
#include "yub_sdk/yub_tools.h"

#include "c_sdk/common/yub_api_adaptor.h"
#include "yub_lib/api/yub_tools_provider.h"
#include "yub_lib/misc/misc_manager.h"

// Synchronous getters on the caller's thread, which write no log line, and
// the word filter.
namespace {
yub::YubToolsProvider* Tools() { return yub::YubToolsProvider::GetInstance(); }
}  // namespace

extern "C" {

char* yub_tool_get_user_appdata_dir(const char* account_id) {
  YUB_API_DOOR_OR(yub::capi::ReturnText(std::string()));
  return Tools()->GetUserAppDataPath(account_id);
}

char* yub_tool_get_user_specific_appdata_dir(const char* account_id, int app_data_type) {
  YUB_API_DOOR_OR(yub::capi::ReturnText(std::string()));
  return Tools()->GetUserSpecificAppDataPath(account_id, static_cast<yub::AppDataType>(app_data_type));
}

char* yub_tool_get_local_appdata_dir(void) {
  YUB_API_DOOR_OR(yub::capi::ReturnText(std::string()));
  return Tools()->GetLocalAppDataDir();
}

char* yub_tool_get_cur_module_dir(void) {
  YUB_API_DOOR_OR(yub::capi::ReturnText(std::string()));
  return Tools()->GetCurrentModuleDir();
}

char* yub_tool_get_md5(const char* input) {
  YUB_API_DOOR_OR(yub::capi::ReturnText(std::string()));
  return Tools()->GetMD5(input);
}

char* yub_tool_get_file_md5(const char* file_path) {
  YUB_API_DOOR_OR(yub::capi::ReturnText(std::string()));
  return Tools()->GetFileMD5(file_path);
}

char* yub_tool_get_uuid(void) {
  YUB_API_DOOR_OR(yub::capi::ReturnText(std::string()));
  return Tools()->GetUUID();
}

void yub_tool_filter_client_antispam_async(const char* text, const char* replace_str, const char* lib_name,
                                           const char* json_extension, yub_tool_filter_client_antispam_cb_func cb,
                                           const void* user_data) {
  // The false fits the first argument of this callback, which is a bool; the audio row below has
  // an int there and needs no value of its own.
  YUB_API_DOOR_ANSWER(cb, user_data, false);
  (void)json_extension;
  YUB_API_LOG("[api]tools.call filter client antispam");
  yub::MiscManager::GetInstance()->InvokeFilterClientAntispam(
      yub::capi::Str(text), yub::capi::Str(replace_str), yub::capi::Str(lib_name),
      // With the filter switched off, or no word list of that name, the text
      // comes back unchanged inside the call.
      yub::capi::BindResultInCall<bool, int, std::unique_ptr<std::string>>(nullptr, cb, user_data,
                                                                           yub::capi::kNullText));
}

void yub_tool_get_audio_text_async(const char* json_audio, const char* json_extension,
                                   yub_tool_get_audio_text_cb_func cb, const void* user_data) {
  YUB_API_DOOR_ANSWER(cb, user_data);
  (void)json_extension;
  YUB_API_LOG("[api]tools.call get audio text");
  // This binding is the ordinary BindResult and names a delivery line, in which {0} is the int
  // that comes first. The word filter passes nullptr there, so of a filter run only the call is
  // logged.
  yub::MiscManager::GetInstance()->InvokeTransAudioMsg(
      yub::capi::Str(json_audio), yub::capi::BindResult<int, std::unique_ptr<std::string>>(
                                      "[api]tools.invoke get audio text cb({0})", cb, user_data, yub::capi::kNullText));
}

}  // extern "C"
