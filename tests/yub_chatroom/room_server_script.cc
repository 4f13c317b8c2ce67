/*
 * Decides how the loopback server answers each client frame, from state the test sets beforehand.
 * The server hands its frames to Answer, which records logins and exits itself and passes the
 * service's remaining commands to AnswerOperation. Setters, recorded lists and the answering path
 * share one mutex, since scripting calls may come from other threads than the frames. The waits
 * poll the recorded lists through the locking getters.
 */
#include "room_server_script.h"

#include "core/core/global_config.h"
#include "core/core/private_server_setting.h"
#include "extension/memory/packet.h"

namespace testing_support {

namespace {

constexpr uint8_t kChatroomSid = 13;
constexpr uint8_t kLogin = 2;
constexpr uint8_t kKick = 3;
constexpr uint8_t kExit = 4;

// Packs two bags back to back with nothing between them, so the reader has to unpack them in the
// same order: for a login answer, the room first and then the member.
std::string Marshal(const nbase::Marshallable& first, const nbase::Marshallable& second) {
  nbase::PackBuffer buffer;
  nbase::Pack pack(buffer);
  first.marshal(pack);
  second.marshal(pack);
  return std::string(pack.data(), pack.size());
}

}  // namespace

RoomServerScript::RoomServerScript() {
  server_.SetScript([this](const LoopbackFrame& request) { return Answer(request); });
}

uint16_t RoomServerScript::Start(uint16_t wanted) {
  port_ = server_.Start(wanted);
  ConfigureClient();
  return port_;
}

void RoomServerScript::ConfigureClient() {
  auto* config = base::core::GlobalConfig::GetInstance();
  config->nego_key_neca_ = 1;
  config->comm_neca_ = 1;
  config->hand_shake_type_ = 1;
  auto* setting = base::core::PrivateServerSetting::GetInstance();
  setting->nego_key_enca_key_parta_ = server_.rsa_module();
  setting->nego_key_enca_key_partb_ = "10001";
  setting->nego_key_enca_key_version_ = 0;
}

void RoomServerScript::SetLoginResult(uint16_t code) {
  std::lock_guard<std::mutex> hold(lock_);
  login_code_ = code;
}

void RoomServerScript::WithholdLogins(bool withhold) {
  std::lock_guard<std::mutex> hold(lock_);
  withhold_ = withhold;
}

void RoomServerScript::SetNextLoginBody(const std::string& body) {
  std::lock_guard<std::mutex> hold(lock_);
  next_body_ = body;
  has_next_body_ = true;
}

std::vector<RoomLogin> RoomServerScript::logins() const {
  std::lock_guard<std::mutex> hold(lock_);
  return logins_;
}

int RoomServerScript::exits() const {
  std::lock_guard<std::mutex> hold(lock_);
  return exits_;
}

bool RoomServerScript::WaitForLogins(size_t count) {
  // The predicate takes lock_ through logins(), so the caller must not hold it. The count runs
  // from construction: with two logins already kept, a wait for 2 is met already and a wait for
  // one more needs 3.
  return server_.WaitFor([this, count] { return logins().size() >= count; });
}

bool RoomServerScript::Kick(int connection, uint32_t reason, const std::string& ext) {
  nbase::PackBuffer buffer;
  nbase::Pack pack(buffer);
  pack.push_uint32(reason);
  pack.push_varstr(ext);
  LoopbackFrame frame;
  frame.sid = kChatroomSid;
  frame.cid = kKick;
  frame.body.assign(pack.data(), pack.size());
  return server_.PushTo(connection, frame);
}

void RoomServerScript::SetOperationAnswer(OperationAnswer answer) {
  std::lock_guard<std::mutex> hold(lock_);
  operation_answer_ = std::move(answer);
}

std::vector<LoopbackFrame> RoomServerScript::operations() const {
  std::lock_guard<std::mutex> hold(lock_);
  return operations_;
}

bool RoomServerScript::WaitForOperations(size_t count) {
  return server_.WaitFor([this, count] { return operations().size() >= count; });
}

LoopbackAction RoomServerScript::AnswerOperation(const LoopbackFrame& request) {
  OperationAnswer answer;
  {
    std::lock_guard<std::mutex> hold(lock_);
    operations_.push_back(request);
    // Copied so that the function runs below without lock_ and may itself call operations() or
    // SetOperationAnswer.
    answer = operation_answer_;
  }
  server_.Notify();
  return answer ? answer(request) : LoopbackAction::Answer(404);
}

LoopbackAction RoomServerScript::Answer(const LoopbackFrame& request) {
  if (request.sid != kChatroomSid)
    return LoopbackAction::Answer(200);
  if (request.cid == kExit) {
    std::lock_guard<std::mutex> hold(lock_);
    ++exits_;
    server_.Notify();
    return LoopbackAction::Answer(200);
  }
  // Handed on before lock_ is taken below, because AnswerOperation locks the same non-recursive
  // mutex.
  if (request.cid != kLogin)
    return AnswerOperation(request);
  RoomLogin login;
  login.connection = request.connection;
  // One byte precedes the two bags and has to be taken off first, or both would be read from the
  // wrong offset.
  nbase::Unpack body(request.body.data(), request.body.size());
  (void)body.pop_uint8();
  login.enter.unmarshal(body);
  login.client.unmarshal(body);
  std::lock_guard<std::mutex> hold(lock_);
  logins_.push_back(login);
  server_.Notify();
  // The first match wins: withheld, then the one-shot body, then the set code, then the full
  // answer. The login is recorded in each case, and a body set while logins are withheld stays for
  // the first one answered.
  if (withhold_)
    return LoopbackAction::Withhold();
  // The separate flag lets an empty body be scripted too.
  if (has_next_body_) {
    has_next_body_ = false;
    return LoopbackAction::Answer(200, next_body_);
  }
  if (login_code_ != 200)
    return LoopbackAction::Answer(login_code_);
  base::core::Property room;
  room.put_string(1, login.enter.get_string(5));
  room.put_string(3, "room " + login.enter.get_string(5));
  room.put_int32(101, 1);
  base::core::Property me;
  me.put_string(1, login.enter.get_string(5));
  me.put_string(2, login.client.get_string(19));
  me.put_string(5, login.enter.get_string(20));
  me.put_int32(8, 1);
  me.put_string(7, "member-tag");
  return LoopbackAction::Answer(200, Marshal(room, me));
}

}  // namespace testing_support
