// Message type cells: turn one message into the JSON the host receives and
// decide, per message type, whether its attachment and thumbnail are fetched
// without being asked. Cells are shared by every thread (receiving on the
// core thread 2 and on 104, history queries on 104); they hold nothing but
// their type.
#ifndef YUB_LIB_TALK_TALK_TYPE_CELL_H_
#define YUB_LIB_TALK_TALK_TYPE_CELL_H_

#include <json/value.h>

#include <functional>
#include <memory>
#include <string>

#include "yub_service/service/msglog/msglog_def.h"
#include "yub_service/service/talk/talk_receive_param.h"

namespace yub {

// Answers whether automatic downloads are allowed now.
using AutoDownloadPredicate = std::function<bool()>;
// Run by the caller once it has handed the JSON on; may be empty.
using TypeCellFollowUp = std::function<void()>;

// What the cells need from the managers around them, set by those managers
// when they start. Unset, nothing is downloaded and no message counts as
// being sent.
struct TypeCellHooks {
  // Starts the object-storage download of `url` to `local_path` for the
  // message JSON (which carries the new path and address).
  std::function<void(const Json::Value& msg, const std::string& local_path, const std::string& url)> download;
  // True while the talk manager is sending the message with that client id.
  std::function<bool(const std::string& client_msg_id)> is_msg_sending;
  // Stores a new status for a message without waiting for the result.
  std::function<void(const std::string& client_msg_id, int32_t status)> set_status;
};
void SetTypeCellHooks(const TypeCellHooks& hooks);
TypeCellHooks GetTypeCellHooks();

class ITalkTypeCell {
 public:
  virtual ~ITalkTypeCell() = default;

  // The shared cell of a message type (never empty).
  static std::shared_ptr<ITalkTypeCell> GetTalkTypeCell(int32_t msg_type);

  // Receiving road: `out` gets "rescode", "feature" and "content".
  TypeCellFollowUp MachiningMessage(service::ReceiveMsgParam& param, Json::Value& out,
                                    const AutoDownloadPredicate& predicate = AlwaysTrue());
  // History road: `out` is the message JSON of the row.
  TypeCellFollowUp MachiningMessage(service::MsgLog& log, Json::Value& out,
                                    const AutoDownloadPredicate& predicate = AlwaysTrue());

  virtual TypeCellFollowUp OnMachiningMessage(service::ReceiveMsgParam& param, Json::Value& out,
                                              const AutoDownloadPredicate& predicate) = 0;
  virtual TypeCellFollowUp OnMachiningMessage(service::MsgLog& log, Json::Value& out,
                                              const AutoDownloadPredicate& predicate) = 0;
  virtual bool RecoverMessageAttach(const std::string& attach, std::string& out) = 0;
  virtual int32_t CheckMsgAttachment(const std::string& attach) = 0;
  virtual bool NeedAutoDownloadMsgAttachment(const std::string& attach, const AutoDownloadPredicate& predicate) = 0;
  virtual bool NeedAutoDownloadMsgAttachmentThumbImage(const std::string& attach) = 0;
  virtual bool GetMsgAttachmentLocalPath(const std::string& attach, std::string& out) = 0;
  virtual bool GetMsgAttachmentThumbImageLocalPath(const std::string& attach, std::string& out) = 0;
  virtual bool GetMsgAttachmentURL(const std::string& attach, std::string& out) = 0;
  virtual bool GetMsgAttachmentThumbImageURL(const std::string& attach, std::string& out) = 0;
  virtual void AssembleTalkMsg(const service::ReceiveMsgParam& param, Json::Value& out) = 0;
  virtual void DownloadMsgAttachment(Json::Value msg, const std::string& local_path, const std::string& url) = 0;
  virtual void DownloadMsgThumbImage(Json::Value msg, const std::string& local_path, const std::string& url) = 0;

  static AutoDownloadPredicate AlwaysTrue();
};

// Every operation, with the behaviour of a type that has no attachment rules.
class TalkTypeCellBase : public ITalkTypeCell, public std::enable_shared_from_this<TalkTypeCellBase> {
 public:
  explicit TalkTypeCellBase(int32_t msg_type) : msg_type_(msg_type) {}

  TypeCellFollowUp OnMachiningMessage(service::ReceiveMsgParam& param, Json::Value& out,
                                      const AutoDownloadPredicate& predicate) override;
  TypeCellFollowUp OnMachiningMessage(service::MsgLog& log, Json::Value& out,
                                      const AutoDownloadPredicate& predicate) override;
  bool RecoverMessageAttach(const std::string& attach, std::string& out) override;
  int32_t CheckMsgAttachment(const std::string& attach) override;
  bool NeedAutoDownloadMsgAttachment(const std::string& attach, const AutoDownloadPredicate& predicate) override;
  bool NeedAutoDownloadMsgAttachmentThumbImage(const std::string& attach) override;
  bool GetMsgAttachmentLocalPath(const std::string& attach, std::string& out) override;
  bool GetMsgAttachmentThumbImageLocalPath(const std::string& attach, std::string& out) override;
  bool GetMsgAttachmentURL(const std::string& attach, std::string& out) override;
  bool GetMsgAttachmentThumbImageURL(const std::string& attach, std::string& out) override;
  void AssembleTalkMsg(const service::ReceiveMsgParam& param, Json::Value& out) override;
  void DownloadMsgAttachment(Json::Value msg, const std::string& local_path, const std::string& url) override;
  void DownloadMsgThumbImage(Json::Value msg, const std::string& local_path, const std::string& url) override;

  int32_t msg_type() const { return msg_type_; }

 protected:
  // Shared by the cells with attachments.
  bool DownloadRule(const std::string& attach, const AutoDownloadPredicate& predicate);
  bool ThumbnailRule(const std::string& attach);
  bool ThumbnailPath(const std::string& attach, std::string& out);

 private:
  int32_t msg_type_;
};

class TalkTypeCell : public TalkTypeCellBase {
 public:
  using TalkTypeCellBase::TalkTypeCellBase;
};

class TalkTypeCell_Image : public TalkTypeCellBase {
 public:
  TalkTypeCell_Image() : TalkTypeCellBase(1) {}
  bool NeedAutoDownloadMsgAttachment(const std::string& attach, const AutoDownloadPredicate& predicate) override;
  bool NeedAutoDownloadMsgAttachmentThumbImage(const std::string& attach) override;
  bool GetMsgAttachmentThumbImageLocalPath(const std::string& attach, std::string& out) override;
  bool GetMsgAttachmentThumbImageURL(const std::string& attach, std::string& out) override;
};

class TalkTypeCell_Video : public TalkTypeCellBase {
 public:
  TalkTypeCell_Video() : TalkTypeCellBase(3) {}
  bool NeedAutoDownloadMsgAttachment(const std::string& attach, const AutoDownloadPredicate& predicate) override;
  bool NeedAutoDownloadMsgAttachmentThumbImage(const std::string& attach) override;
  bool GetMsgAttachmentThumbImageLocalPath(const std::string& attach, std::string& out) override;
  bool GetMsgAttachmentThumbImageURL(const std::string& attach, std::string& out) override;
};

class TalkTypeCell_Audio : public TalkTypeCellBase {
 public:
  TalkTypeCell_Audio() : TalkTypeCellBase(2) {}
  bool NeedAutoDownloadMsgAttachment(const std::string& attach, const AutoDownloadPredicate& predicate) override;
};

}  // namespace yub

#endif  // YUB_LIB_TALK_TALK_TYPE_CELL_H_
