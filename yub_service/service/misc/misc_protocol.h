#ifndef YUB_SERVICE_SERVICE_MISC_MISC_PROTOCOL_H_
#define YUB_SERVICE_SERVICE_MISC_MISC_PROTOCOL_H_

// Wire bodies and result objects of the misc service (6). Requests are only
// marshalled, replies only unmarshalled; a result object's content stays
// empty unless its code is 200. Result objects live for the callback's call.

#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "core/core/core_callback_param.h"
#include "core/core/property.h"
#include "core/core/transfer/upload_token_cache.h"
#include "extension/memory/packet.h"

namespace yub {
namespace service {

// ---- the upload-token cache's requests (shared with the chatroom library) ----

using base::core::GetUlkTokenRequest;
using base::core::GetUlkTokenResponse;
using base::core::GetUlkTokenTaskInfo;
using base::core::InitUlkCatchParam;

// ---- requests ----

// A request whose body is one property.
struct PropertyRequest : public nbase::Marshallable {
  PropertyRequest() = default;
  explicit PropertyRequest(base::core::Property bag_in, void* user_data_in = nullptr)
      : bag(std::move(bag_in)), user_data(user_data_in) {}
  void marshal(nbase::Pack& pack) const override { bag.marshal(pack); }
  void unmarshal(const nbase::Unpack&) override {}
  base::core::Property bag;
  void* user_data = nullptr;  // the caller's pointer, handed back in the result (quick transfer)
};

// A request whose body is one length-prefixed text.
struct TextRequest : public nbase::Marshallable {
  TextRequest() = default;
  explicit TextRequest(std::string text_in) : text(std::move(text_in)) {}
  void marshal(nbase::Pack& pack) const override { pack.push_varstr(text); }
  void unmarshal(const nbase::Unpack&) override {}
  std::string text;
};

struct CommitSDKLogUrlRequest : public TextRequest {
  CommitSDKLogUrlRequest() = default;
  CommitSDKLogUrlRequest(std::string url, std::function<void(int)> completion_in)
      : TextRequest(std::move(url)), completion(std::move(completion_in)) {}
  std::function<void(int)> completion;  // not marshalled
};

// Safe URL to origin URL: Property {0: the safe URL}.
struct UlkSafeURLToOriginURLRequest : public nbase::Marshallable {
  UlkSafeURLToOriginURLRequest() = default;
  explicit UlkSafeURLToOriginURLRequest(std::string url_in) : url(std::move(url_in)) {}
  void marshal(nbase::Pack& pack) const override;
  void unmarshal(const nbase::Unpack&) override {}
  std::string url;
};

struct LocalLogsBackupRemoveRequest : public nbase::Marshallable {
  LocalLogsBackupRemoveRequest() = default;
  explicit LocalLogsBackupRemoveRequest(uint64_t id_in) : id(id_in) {}
  void marshal(nbase::Pack& pack) const override { pack.push_uint64(id); }
  void unmarshal(const nbase::Unpack&) override {}
  uint64_t id = 0;
};

struct EmptyRequest : public nbase::Marshallable {
  void marshal(nbase::Pack&) const override {}
  void unmarshal(const nbase::Unpack&) override {}
};

// ---- replies ----

// A varint count, then that many properties. The count comes from the
// server: records are read one by one, so a huge count ends at the body's end
// with an exception, never with a huge allocation.
void ReadProperties(const nbase::Unpack& unpack, std::list<base::core::Property>& out);

struct PropertyReply {
  void unmarshal(const nbase::Unpack& unpack) { bag.unmarshal(unpack); }
  base::core::Property bag;
};

struct TextReply {
  void unmarshal(const nbase::Unpack& unpack) { text = unpack.pop_varstr(); }
  std::string text;
};

// Command 7: the upload token, then the transcoding token.
struct DocTransGetTokenResponse {
  void unmarshal(const nbase::Unpack& unpack);
  base::core::Property token;
  std::string doc_token;
};

// Command 10: records, then a count the host receives as it is.
struct DocTransGetInfoListResponse {
  void unmarshal(const nbase::Unpack& unpack);
  std::list<base::core::Property> records;
  int count = 0;
};

// Command 20: records; their number is the count.
struct LocalLogsBackupAsyncListFromSrvResponse {
  void unmarshal(const nbase::Unpack& unpack) { ReadProperties(unpack, records); }
  std::list<base::core::Property> records;
};

struct UlkSafeURLToOriginURLResponse {
  void unmarshal(const nbase::Unpack& unpack);
  std::string origin_url;
};

struct GetCurrentServerTimeResponse {
  void unmarshal(const nbase::Unpack& unpack) { time_ms = unpack.pop_uint64(); }
  uint64_t time_ms = 0;
};

// ---- results handed to the callers ----

class MiscResultParam : public base::core::IAsynCallbackParam {
 public:
  explicit MiscResultParam(int code_in = 0) : code(code_in) {}
  int code = 0;
};

// A result whose content is one property.
class MiscPropertyParam : public MiscResultParam {
 public:
  explicit MiscPropertyParam(int code_in = 0, base::core::Property bag_in = {})
      : MiscResultParam(code_in), bag(std::move(bag_in)) {}
  base::core::Property bag;
};

// A result whose content is a list of properties and a count.
class MiscPropertyListParam : public MiscResultParam {
 public:
  using MiscResultParam::MiscResultParam;
  int count = 0;
  std::list<base::core::Property> records;
};

class FeedbackParam : public MiscResultParam {
 public:
  using MiscResultParam::MiscResultParam;
  std::function<void(int)> completion;
};

class TransAudioMsgParam : public MiscResultParam {
 public:
  using MiscResultParam::MiscResultParam;
  std::string text;
};

class GetDocTransTokenParam : public MiscResultParam {
 public:
  using MiscResultParam::MiscResultParam;
  base::core::Property token;
  std::string doc_token;
};

class DelDocTransInfoParam : public MiscResultParam {
 public:
  using MiscResultParam::MiscResultParam;
  std::string id;
};

class UlkSafeURLOriginURLParam : public MiscResultParam {
 public:
  using MiscResultParam::MiscResultParam;
  std::string origin_url;
};

class GetCurrentServerTimeParam : public MiscResultParam {
 public:
  using MiscResultParam::MiscResultParam;
  uint64_t server_time = 0;  // ms since the epoch
};

class QuickTransFileParam : public MiscPropertyParam {
 public:
  using MiscPropertyParam::MiscPropertyParam;
  void* user_data = nullptr;  // the caller's pointer, whatever the result
};

class NetDetectUploadParam : public MiscResultParam {
 public:
  using MiscResultParam::MiscResultParam;
};

class GetDocTransInfoParam : public MiscPropertyParam {
 public:
  using MiscPropertyParam::MiscPropertyParam;
};
class SyncAntispamParam : public MiscPropertyParam {
 public:
  using MiscPropertyParam::MiscPropertyParam;
};
class LocalLogsBackupUploadParam : public MiscPropertyParam {
 public:
  using MiscPropertyParam::MiscPropertyParam;
};
class LocalLogsBackupDeleteParam : public MiscPropertyParam {
 public:
  using MiscPropertyParam::MiscPropertyParam;
};
// Pushes: always 200 with the pushed property.
class DocTransRetParam : public MiscPropertyParam {
 public:
  using MiscPropertyParam::MiscPropertyParam;
};
class NetDetectNotifyParam : public MiscPropertyParam {
 public:
  using MiscPropertyParam::MiscPropertyParam;
};
class CmdNotifyParam : public MiscPropertyParam {
 public:
  using MiscPropertyParam::MiscPropertyParam;
};

class GetDocTransInfoListParam : public MiscPropertyListParam {
 public:
  using MiscPropertyListParam::MiscPropertyListParam;
};
class LocalLogsBackupSyncListFromSrvParam : public MiscPropertyListParam {
 public:
  using MiscPropertyListParam::MiscPropertyListParam;
};

}  // namespace service
}  // namespace yub

#endif  // YUB_SERVICE_SERVICE_MISC_MISC_PROTOCOL_H_
