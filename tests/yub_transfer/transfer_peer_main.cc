// A host of the IM library in its own process, for the suites where an upload
// outlives the library that started it: yub_transfer_peer DATA_DIR
// SETTINGS_JSON ACCOUNT TOKEN. Commands on standard input:
//   upload TASK PATH STORE_URL   a resumable upload with a fresh token, its
//                                upload-log row written first
//   resume TASK PATH STORE_URL   the upload again from what its row keeps
//                                (bucket, object, token, context)
//   row TASK                     the row as it stands
// Prints "uploaded CODE SUCCESS UPLOADED_SIZE BUCKET/OBJECT", "row STATUS CONTEXT" (CONTEXT
// "-" when the row keeps none; STATUS -1 when there is no row) and
// "error TEXT".
#include <json/json.h>

#include <memory>
#include <sstream>
#include <string>

#include "extension/json/json_writer.h"
#include "support/yub/peer_program.h"
#include "tests/yub_transfer/token_upload.h"
#include "yub_lib/api/yub_timing.h"
#include "yub_lib/helper/json_helper.h"
#include "yub_lib/http/http_manager.h"
#include "yub_lib/http/ulklog_manager.h"
#include "yub_service/service/misc/misc_tags.h"

using testing_support::PeerPrint;

namespace {

std::string PositionText(const yub::UploadData& job) {
  Json::Value position(Json::objectValue);
  position["ulk_bucket"] = job.bucket;
  position["ulk_object"] = job.object;
  position["ulk_header_token"] = job.upload_token;
  position["ulk_context"] = job.context;
  return base::extension::WriteCompactJson(position);
}

void Start(yub::UploadData job) {
  job.continue_trans = true;
  job.complete_cb = [](base::core::IAsynCallbackParam* param) {
    auto* done = static_cast<yub::UploadCompletedCallbackParam*>(param);
    PeerPrint("uploaded", (std::to_string(done->res_code) + " " + std::to_string(done->success ? 1 : 0) + " " +
                           std::to_string(done->upload_data.uploaded_size) + " " + done->upload_data.bucket + "/" +
                           done->upload_data.object)
                              .c_str());
  };
  yub::HttpManager::GetInstance()->UploadResourceRange(job);
}

void Upload(const std::string& task, const std::string& path, const std::string& store_url) {
  base::core::Property token;
  if (!transfer_test::TakeUploadToken("resumable", &token)) {
    PeerPrint("error", "no upload token");
    return;
  }
  yub::UploadData job = transfer_test::TokenUploadJob(token, store_url, path, task);
  yub::service::UlkLog row;
  row.uuid = task;
  row.type = 1;
  row.status = yub::service::kUlkLogStatusUploading;
  row.ulk_info = PositionText(job);
  // Written before the first block: the engine's later writes follow it on
  // the same thread.
  yub::UlklogManager::GetInstance()->WriteLogAsync(row, nullptr);
  Start(std::move(job));
}

void Resume(const std::string& task, const std::string& path, const std::string& store_url) {
  yub::UlklogManager::GetInstance()->QueryLogByUUIDAsync(
      task, [task, path, store_url](int code, const std::unique_ptr<std::string>&,
                                    const std::unique_ptr<yub::service::UlkLog>& row) {
        Json::Value position;
        if (code != 200 || !yub::ParseJsonString(row->ulk_info, position) || !position.isObject()) {
          PeerPrint("error", "no position to resume from");
          return;
        }
        base::core::Property token;
        token.put_string(yub::service::kUlkTokenTagBucket, position["ulk_bucket"].asString());
        token.put_string(yub::service::kUlkTokenTagObject, position["ulk_object"].asString());
        token.put_string(yub::service::kUlkTokenTagToken, position["ulk_header_token"].asString());
        yub::UploadData job = transfer_test::TokenUploadJob(token, store_url, path, task);
        transfer_test::ResumeFrom(job, store_url, position["ulk_context"].asString());
        Start(std::move(job));
      });
}

void Row(const std::string& task) {
  yub::UlklogManager::GetInstance()->QueryLogByUUIDAsync(
      task, [](int code, const std::unique_ptr<std::string>&, const std::unique_ptr<yub::service::UlkLog>& row) {
        Json::Value position;
        std::string context = "-";
        if (code == 200 && yub::ParseJsonString(row->ulk_info, position) && position.isObject() &&
            !position["ulk_context"].asString().empty())
          context = position["ulk_context"].asString();
        PeerPrint("row", ((code == 200 ? std::to_string(row->status) : std::string("-1")) + " " + context).c_str());
      });
}

void Command(const std::string& line) {
  std::istringstream words(line);
  std::string command, task, path, store_url;
  words >> command >> task >> path >> store_url;
  if (command == "upload")
    Upload(task, path, store_url);
  else if (command == "resume")
    Resume(task, path, store_url);
  else if (command == "row")
    Row(task);
}

}  // namespace

int main(int argc, char** argv) {
  yub::YubTiming& timing = yub::Timing();
  timing.login_retry_unit = base::TimeDelta::FromMilliseconds(20);
  timing.prelogin_retry_delay = base::TimeDelta::FromMilliseconds(20);
  timing.network_check_period = base::TimeDelta::FromMilliseconds(50);
  timing.relogin_delay = base::TimeDelta::FromMilliseconds(20);
  timing.sync_delay = base::TimeDelta::FromMilliseconds(10);
  timing.network_alive = [] { return true; };
  if (const int failed = testing_support::PeerStart(argc, argv))
    return failed;
  testing_support::PeerLogin(argv, "logged-in");
  return testing_support::PeerServe(Command);
}
