// The document-transcoding family: rows around DocTransManager. The
// extension texts are not read; the URL builders write no log line.
#include "yub_sdk/yub_doctrans.h"

#include <string>

#include "c_sdk/common/yub_api_adaptor.h"
#include "yub_lib/doctrans/doctrans_manager.h"

namespace {
// Looks the instance up on each call, so this file holds no manager pointer that could go stale.
yub::DocTransManager* Manager() { return yub::DocTransManager::GetInstance(); }
}  // namespace

extern "C" {

void yub_doctrans_reg_notify_cb(const char* /*json_ext*/, yub_doctrans_opt_cb_func cb, const void* user_data) {
  // The registration door takes no callback, as there is no request to answer. The get and delete
  // rows hand cb to their door, so that a call turned away is still answered.
  YUB_API_DOOR_REG();
  YUB_API_LOG("[api]doctrans.call reg notify cb");
  Manager()->RegisterNotifyDocTransCb(
      yub::capi::BindNotice<int, std::string>("[api]doctrans.invoke notify cb({0})", cb, user_data));
}

void yub_doctrans_get_info(const char* id, const char* /*json_ext*/, yub_doctrans_opt_cb_func cb, const void* user_data) {
  YUB_API_DOOR_ANSWER(cb, user_data);
  YUB_API_LOG("[api]doctrans.call get info");
  Manager()->GetDocTransInfo(yub::capi::Str(id), yub::capi::BindResult<int, std::string>(
                                                     "[api]doctrans.invoke get info cb({0})", cb, user_data));
}

// The limit goes on as given; zero and negative values are left for GetDocTransInfoList to
// interpret.
void yub_doctrans_get_info_list(const char* id, int limit, const char* /*json_ext*/, yub_doctrans_opt_cb_func cb,
                                const void* user_data) {
  YUB_API_DOOR_ANSWER(cb, user_data);
  YUB_API_LOG("[api]doctrans.call get info list");
  Manager()->GetDocTransInfoList(
      yub::capi::Str(id), limit,
      yub::capi::BindResult<int, std::string>("[api]doctrans.invoke get info list cb({0})", cb, user_data));
}

void yub_doctrans_del_info(const char* id, const char* /*json_ext*/, yub_doctrans_opt_cb_func cb, const void* user_data) {
  YUB_API_DOOR_ANSWER(cb, user_data);
  YUB_API_LOG("[api]doctrans.call del info");
  Manager()->DelDocTrans(yub::capi::Str(id), yub::capi::BindResult<int, std::string>(
                                                 "[api]doctrans.invoke del info cb({0})", cb, user_data));
}

// GetSourceFileUrl is static, so the text is built without Manager(). ReturnText makes the char*
// the host receives, since a pointer into a local std::string would dangle after the return.
char* yub_doctrans_get_source_file_url(const char* url_prefix, int file_type) {
  // The argument is the result for a call turned away: an empty text, also made by ReturnText, so
  // the host handles both results alike.
  YUB_API_DOOR_OR(yub::capi::ReturnText(std::string()));
  return yub::capi::ReturnText(yub::DocTransManager::GetSourceFileUrl(yub::capi::Str(url_prefix), file_type));
}

// Image type, quality and page number are adjacent ints passed on unchecked, so swapping two of
// them would still compile.
char* yub_doctrans_get_page_url(const char* url_prefix, int img_type, int quality, int page_num) {
  YUB_API_DOOR_OR(yub::capi::ReturnText(std::string()));
  return yub::capi::ReturnText(
      yub::DocTransManager::GetPicUrl(yub::capi::Str(url_prefix), img_type, quality, page_num));
}

}  // extern "C"
