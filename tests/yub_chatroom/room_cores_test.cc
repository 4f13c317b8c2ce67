// Room cores in the process-wide registry, and what the host reads of a
// room's login.
#include "yub_chatroom_service/yub_chatroom_service_core_manager.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <thread>
#include <vector>

#include "core/core/service_id.h"
#include "core/core/service_of.h"
#include "core/core/yub_core_registry.h"
#include "extension/thread/framework_thread.h"
#include "support/poll_until.h"
#include "support/scoped_core_zero.h"
#include "yub_chatroom_lib/chatroom/chatroom_manager.h"
#include "yub_chatroom_lib/chatroom/closing_rooms.h"
#include "yub_chatroom_lib/chatroom/login_manager.h"
#include "yub_chatroom_service/service/chatroom/chatroom_protocol.h"
#include "yub_chatroom_service/service/chatroom/chatroom_service.h"
#include "yub_chatroom_service/service/chatroom/room_messages.h"

namespace {

namespace service = yub_chatroom::service;
using yub_chatroom::LoginManager;

// Both edges are tried from each side: 1 and 60 pass, 0 and 61 fail, and so does a negative id. Id
// 0 stays out of the rooms' range because the IM core sits there.
TEST(ChatroomRoomCores, CoreIdsOfRoomsAreOneToSixty) {
  struct Case {
    int16_t id;
    bool valid;
  } cases[] = {{0, false}, {1, true}, {60, true}, {61, false}, {-1, false}};
  for (const Case& c : cases)
    EXPECT_EQ(service::IYubCore_ValidateCoreID(c.id), c.valid) << c.id;
}

// Nothing has been created for room 123 here, so each lookup must give its own empty answer: null
// for an object, -1 for an id. Zero would not do for an id, since 0 names a real core.
TEST(ChatroomRoomCores, UnknownRoomsAndCoresAreAnsweredEmpty) {
  EXPECT_EQ(service::IYubCore_Get(123), nullptr);
  EXPECT_EQ(service::IYubCore_GetCoreID(123), -1);
  EXPECT_EQ(service::IYubCore_GetRoomID(5), -1);
  EXPECT_EQ(base::core::ServiceOf<service::ChatRoomService>(service::IYubCore_Get(123)), nullptr);
  // Destroying a room that has no core must be harmless, as a room may be ended twice.
  service::IYubCore_Destroy(123);
  EXPECT_EQ(LoginManager::GetInstance()->GetLoginState(123), LoginManager::kStateUnLogined);
}

TEST(ChatroomRoomCores, LoginStateIsLoginedOnlyWhileTheRoomsCoreIsLoggedIn) {
  std::shared_ptr<base::core::IYubCore> core = service::IYubCore_Create(77);
  ASSERT_NE(core, nullptr);
  // The id is copied now because the registry is asked for it again after the room is destroyed.
  const int16_t id = core->GetCoreID();
  EXPECT_TRUE(service::IYubCore_ValidateCoreID(id));
  EXPECT_EQ(service::IYubCore_GetCoreID(77), id);
  EXPECT_EQ(service::IYubCore_GetRoomID(id), 77);
  EXPECT_EQ(service::IYubCore_Get(77), core);
  struct Case {
    base::core::LoginStatus status;
    int state;
  } cases[] = {
      {base::core::kLoginStatusNone, LoginManager::kStateUnLogined},
      {base::core::kLoginStatusLogining, LoginManager::kStateUnLogined},
      {base::core::kLoginStatusLogined, LoginManager::kStateLogined},
      {base::core::kLoginStatusKicked, LoginManager::kStateUnLogined},
      {base::core::kLoginStatusLogouting, LoginManager::kStateUnLogined},
  };
  // The same core walks through each status in turn, so the fall from logined back to unlogined is
  // covered too, by the kicked row that follows it.
  for (const Case& c : cases) {
    core->SetLoginStatus(c.status);
    EXPECT_EQ(LoginManager::GetInstance()->GetLoginState(77), c.state) << c.status;
  }
  service::IYubCore_Destroy(77);
  // The local pointer still holds the core object, so a null answer here shows that the registry
  // let go of it, not merely that the object died.
  EXPECT_EQ(base::core::IYubCore_Get(id), nullptr);
  EXPECT_EQ(LoginManager::GetInstance()->GetLoginState(77), LoginManager::kStateUnLogined);
  service::IYubCore_Destroy(77);
}

// A room's clean-up closes the core it was posted for, never the room's
// next one; the entries that waited for the closing core start after it, in
// order, and a core is told apart by its object, not by its id.
TEST(ChatroomRoomCores, AClosingCoreIsClosedAloneAndTheEntriesWaitingForItStartAfter) {
  using yub_chatroom::ClosingRooms;
  std::shared_ptr<base::core::IYubCore> closing = service::IYubCore_Create(78);
  ASSERT_NE(closing, nullptr);
  // Another core object with the same id, as the room's next core may get.
  std::shared_ptr<base::core::IYubCore> next =
      base::core::IYubCore_Create(closing->GetCoreID(), "next", base::core::CoreExternCallbacks());
  // Room 78 still maps to the closing core. The other object shares its id, so a comparison by id
  // would wrongly destroy the room here.
  EXPECT_FALSE(service::IYubCore_Destroy(78, next));
  EXPECT_EQ(service::IYubCore_Get(78), closing);

  ClosingRooms rooms;
  std::vector<int> started;
  int opened = 0;
  // No core is marked for the room yet, so the second callable runs at once and the first is
  // dropped: 0 never shows up in the started list.
  EXPECT_EQ(rooms.Admit(78, [&] { started.push_back(0); }, [&] { ++opened; }), ClosingRooms::Admission::kOpen);
  EXPECT_EQ(opened, 1);
  rooms.Mark(78, closing);
  rooms.Mark(78, next);  // an earlier mark stays
  for (int entry = 1; entry <= 3; ++entry)
    EXPECT_EQ(rooms.Admit(78, [&started, entry] { started.push_back(entry); }, [&] { ++opened; }),
              ClosingRooms::Admission::kQueued);
  EXPECT_EQ(opened, 1);
  // A release that names the wrong core, or the wrong room, hands back nothing and leaves the
  // three queued entries where they are.
  EXPECT_TRUE(rooms.Release(78, next).empty());
  EXPECT_TRUE(rooms.Release(79, closing).empty());

  EXPECT_TRUE(service::IYubCore_Destroy(78, closing));
  EXPECT_EQ(service::IYubCore_Get(78), nullptr);
  // The first destroy already took the room out, so repeating it with the same core reports false.
  EXPECT_FALSE(service::IYubCore_Destroy(78, closing));
  const std::weak_ptr<base::core::IYubCore> gone = closing;
  // The test gives up its own reference before the release, so the mark has to be matched through
  // a weak pointer and may not depend on the caller keeping the core alive.
  closing.reset();
  for (const ClosingRooms::Start& start : rooms.Release(78, gone))
    start();
  EXPECT_EQ(started, (std::vector<int>{1, 2, 3}));
  // The release also lifted the mark, so the room admits directly again. The count goes from 1 to
  // 2: the three queued entries never ran their opening callable.
  EXPECT_EQ(rooms.Admit(78, [] {}, [&] { ++opened; }), ClosingRooms::Admission::kOpen);
  EXPECT_EQ(opened, 2);

  // The library's clean-up: what waits is handed back, and nothing is
  // marked or admitted until the library starts again.
  rooms.Mark(80, next);
  // A null opening callable is fine here, because a queued entry does not call it.
  EXPECT_EQ(rooms.Admit(80, [] {}, nullptr), ClosingRooms::Admission::kQueued);
  const auto waiting = rooms.Shut();
  ASSERT_EQ(waiting.size(), 1u);
  EXPECT_EQ(waiting[0].first, 80);
  // This mark comes after the shut and must leave no trace: once the rooms are open again, room 81
  // is admitted as open instead of being queued behind it.
  rooms.Mark(81, next);
  EXPECT_EQ(rooms.Admit(81, [] {}, [&] { ++opened; }), ClosingRooms::Admission::kShut);
  rooms.Open();
  EXPECT_EQ(rooms.Admit(81, [] {}, [&] { ++opened; }), ClosingRooms::Admission::kOpen);
  // Only the last admission added to the count; the one answered as shut ran nothing.
  EXPECT_EQ(opened, 3);
}

TEST(ChatroomRoomCores, BeforeLoginOnlyTheRoomsLoginAndExitMaySend) {
  std::shared_ptr<base::core::IYubCore> core = service::IYubCore_Create(5);
  ASSERT_NE(core, nullptr);
  // The last column is the answer expected for as long as the core is not logged in; once it is,
  // each row expects 200.
  const struct {
    uint8_t sid;
    uint8_t cid;
    int before_login;
  } table[] = {
      {base::core::SVID_YUB_CHATROOM, service::kCidLogin, 200},
      {base::core::SVID_YUB_CHATROOM, service::kCidExit, 200},
      // A message or an operation would reach a server that has not let the
      // link into the room (again), or ride the new link's handshake.
      {base::core::SVID_YUB_CHATROOM, service::kCidSendMsg, 20001},
      {base::core::SVID_YUB_CHATROOM, 0, 20001},
      {base::core::SVID_YUB_MISC, 1, 20001},
  };
  for (const auto& row : table) {
    const base::core::LinkFrame frame(row.sid, row.cid);
    for (const base::core::LoginStatus status :
         {base::core::kLoginStatusNone, base::core::kLoginStatusLogining, base::core::kLoginStatusLogined}) {
      // The core is shared by the rows and leaves each one logged in, so the status is set before
      // each check.
      core->SetLoginStatus(status);
      EXPECT_EQ(service::PacketCanbeSend(core, frame),
                status == base::core::kLoginStatusLogined ? 200 : row.before_login)
          << unsigned(row.sid) << "/" << unsigned(row.cid) << " in status " << status;
    }
    // Having no core counts as not being logged in: login and exit still get 200, the rest 20001.
    EXPECT_EQ(service::PacketCanbeSend(nullptr, frame), row.before_login);
  }
  service::IYubCore_Destroy(5);
}

TEST(ChatroomRoomCores, WithEveryRoomIdTakenAnEntryIsRefusedAndTheIMCoreIsLeftAlone) {
  testing_support::ScopedCoreZero im_core;
  std::vector<short> taken;
  // The ids are taken straight in the base registry, without going through rooms, so no room
  // exists while the whole range from 1 up is full.
  for (short id = 1; id <= base::core::kCoreIdMax; ++id) {
    base::core::IYubCore_Put(id, base::core::IYubCore_Create(id, "held", base::core::CoreExternCallbacks()));
    taken.push_back(id);
  }
  // With no id free the create must fail with null. Falling back to id 0 would replace the IM
  // core, which the check on core 0 below rules out.
  EXPECT_EQ(service::IYubCore_Create(61), nullptr);
  EXPECT_EQ(service::IYubCore_GetCoreID(61), -1);
  EXPECT_EQ(base::core::IYubCore_Get(0).get(), im_core.core());
  // The registry is shared by the whole process, so the held ids are given back. The create that
  // follows also proves that a refused room can be entered later.
  for (short id : taken)
    base::core::IYubCore_Remove(id);
  std::shared_ptr<base::core::IYubCore> core = service::IYubCore_Create(61);
  ASSERT_NE(core, nullptr);
  EXPECT_NE(core->GetCoreID(), 0);
  service::IYubCore_Destroy(61);
}

TEST(ChatroomRoomCores, CleanTakesEveryRoomOutOfTheRegistry) {
  std::shared_ptr<base::core::IYubCore> first = service::IYubCore_Create(1);
  std::shared_ptr<base::core::IYubCore> second = service::IYubCore_Create(2);
  ASSERT_TRUE(first && second);
  EXPECT_NE(first->GetCoreID(), second->GetCoreID());
  // The clean-up must find both rooms by itself. The test's own references keep the two objects
  // alive, so their ids can still be read afterwards.
  yub_chatroom::ChatRoomManager::GetInstance()->InvokeCleanup();
  EXPECT_EQ(service::IYubCore_Get(1), nullptr);
  EXPECT_EQ(base::core::IYubCore_Get(second->GetCoreID()), nullptr);
  first->Cleanup();
  second->Cleanup();
}

// A room's core thread looks rooms up while the room is being destroyed (a
// network check that fell due, say): the destroy joins that thread, so it
// must not hold the rooms' lock while it waits.
TEST(ChatroomRoomCores, DestroyWaitsForACoreTaskThatLooksRoomsUp) {
  constexpr int64_t kRoom = 91;
  std::shared_ptr<base::core::IYubCore> core = service::IYubCore_Create(kRoom);
  ASSERT_NE(core, nullptr);
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::promise<std::shared_ptr<base::core::IYubCore>> looked_up;
  // The task occupies the core's thread until the test releases it, so the destroy is certain to
  // find it unfinished. Capturing the promise by reference is fine because the destroy is joined
  // before the promise goes away.
  ASSERT_TRUE(core->PostTask(FROM_HERE, [&looked_up, released] {
    released.wait();
    looked_up.set_value(service::IYubCore_Get(kRoom));
  }));
  // The destroy blocks until the task ends, so it needs a thread of its own: called from the
  // test's thread, it would never reach the release below.
  std::thread destroy([] { service::IYubCore_Destroy(kRoom); });
  // The room is no longer found once the destroy has begun.
  EXPECT_TRUE(testing_support::PollUntil([] { return service::IYubCore_GetCoreID(kRoom) == -1; }));
  // Letting the task go only now puts its lookup in the middle of the destroy, the moment at which
  // a lock held across the join would deadlock.
  release.set_value();
  destroy.join();
  std::future<std::shared_ptr<base::core::IYubCore>> answer = looked_up.get_future();
  // The join means the task has already run, so no waiting is allowed. Had the task been dropped,
  // this check would fail, while a plain get would hang.
  ASSERT_EQ(answer.wait_for(std::chrono::seconds(0)), std::future_status::ready);
  EXPECT_EQ(answer.get(), nullptr);
  EXPECT_EQ(base::core::IYubCore_Get(core->GetCoreID()), nullptr);
}

TEST(ChatroomRoomCores, GlobalThreadsStartOnceAndStopAtCleanup) {
  testing_support::ScopedTempDir temp;
  auto* manager = yub_chatroom::ChatRoomManager::GetInstance();
  // This relies on no earlier test in the process having left the global threads running.
  EXPECT_FALSE(manager->HasGlobalThreads());
  EXPECT_TRUE(manager->EnsureGlobalThreads(temp.Append("data"), 5));
  // A second start is refused even with another directory; false means that this call started
  // nothing.
  EXPECT_FALSE(manager->EnsureGlobalThreads(temp.Append("other"), 5));
  EXPECT_TRUE(manager->HasGlobalThreads());
  manager->InvokeCleanup();
  EXPECT_FALSE(manager->HasGlobalThreads());
  // A clean-up is not final: the same manager can start its threads again, and the last clean-up
  // stops them for the tests that follow.
  EXPECT_TRUE(manager->EnsureGlobalThreads(temp.Append("data"), 5));
  manager->InvokeCleanup();
}

}  // namespace
