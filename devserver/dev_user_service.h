#ifndef DEVSERVER_DEV_USER_SERVICE_H_
#define DEVSERVER_DEV_USER_SERVICE_H_

// Service 3 of the development server: name cards, the mute and black lists,
// the push setting, the push token, the background state and the robots. The
// cards and robots start from the fixture's members
//   "users":  [{"accid": "alice", "name": "Alice", "icon": ..., "sign": ...,
//              "gender": 1, "email": ..., "birth": ..., "mobile": ..., "ex": ...}]
//   "robots": [{"accid": "bot1", "name": ..., "icon": ..., "intro": ..., "rid": ...}]
// (every logged-in account has at least a card with its account). Changes
// reach the account's other clients (own card 109, relations 103/105, push
// setting 150) and the other accounts' clients (a changed card, 110).
// Runs on the connection threads; its state has a lock of its own.

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "devserver/dev_service.h"
#include "devserver/link/loopback_wire.h"

namespace testing_support {

class DevUserService : public DevService {
 public:
  static constexpr uint8_t kSid = 3;
  static constexpr uint8_t kPushToken = 1;
  static constexpr uint8_t kBackground = 2;
  static constexpr uint8_t kSetBlack = 3;
  static constexpr uint8_t kSetMute = 5;
  static constexpr uint8_t kGetCards = 7;
  static constexpr uint8_t kSyncRelations = 8;
  static constexpr uint8_t kUpdateCard = 10;
  static constexpr uint8_t kSetStat = 14;
  static constexpr uint8_t kUpdateDonnop = 15;
  static constexpr uint8_t kSyncRobots = 16;
  static constexpr uint8_t kBlackPush = 103;
  static constexpr uint8_t kMutePush = 105;
  static constexpr uint8_t kOwnCardPush = 109;
  static constexpr uint8_t kCardPush = 110;
  static constexpr uint8_t kDonnopPush115 = 115;
  static constexpr uint8_t kDonnopPush = 150;
  static constexpr uint8_t kRobotsPush = 151;

  uint8_t sid() const override { return kSid; }
  LoopbackAction OnRequest(DevServerContext& server, const LoopbackFrame& request) override;
  // What the account missed since the sync request's tags: its own card (tag
  // 1, push 109), relation changes (tag 9, push 8) and its push setting (tag
  // 16, push 115).
  void OnSync(DevServerContext& server, const DevSyncRequest& request, std::vector<LoopbackFrame>* pushes) override;

  // Body helpers for tests that push by hand.
  static std::string PropertyList(const std::vector<WireBag>& list);
  // The fixture's robots as the body of a robot-list push.
  std::string RobotsPushBody(DevServerContext& server);

 private:
  struct Relation {
    bool mute = false;
    bool black = false;
    uint64_t create = 0;
    uint64_t update = 0;
  };
  struct AccountData {
    std::map<std::string, Relation> relations;
    WireBag donnop;
    uint64_t donnop_timetag = 0;
  };

  void LoadFixture(DevServerContext& server);
  LoopbackAction GetCards(const LoopbackFrame& request);
  LoopbackAction SetFlag(DevServerContext& server, const std::string& account, const LoopbackFrame& request);
  LoopbackAction SyncRelations(const std::string& account, const LoopbackFrame& request);
  // The relations of `account` changed after `since` and the newest change's
  // time tag (`since` when none).
  std::vector<WireBag> RelationsSince(const std::string& account, uint64_t since, uint64_t* newest);
  LoopbackAction UpdateCard(DevServerContext& server, const std::string& account, const LoopbackFrame& request);
  LoopbackAction UpdateDonnop(DevServerContext& server, const std::string& account, const LoopbackFrame& request);
  // To every client of `account` but the one on `except`.
  static void PushToAccount(DevServerContext& server, const std::string& account, int except, uint8_t cid,
                            const std::string& body);
  uint64_t NextTimetag();

  std::mutex lock_;
  bool loaded_ = false;
  std::map<std::string, WireBag> cards_;
  std::vector<WireBag> robots_;
  std::map<std::string, AccountData> accounts_;
  uint64_t last_timetag_ = 0;
};

}  // namespace testing_support

#endif  // DEVSERVER_DEV_USER_SERVICE_H_
