/*
 * Runs a user service on a live core and hands the results to the test thread. A frame and its
 * body are built on the test thread, then handled on the core thread through RunOnCore, which
 * blocks until the handler is done and brings back its result or its exception. The recording
 * service notes each name-card query before passing the frame on to the real handler. Its list is
 * locked because frames arrive on the core thread while the test reads from its own.
 */
#include "tests/yub_user/user_service_fixture.h"

#include <exception>

#include "base/synchronization/waitable_event.h"
#include "yub_service/service/user/user_relations.h"

namespace yub_user_test {

std::string Bytes(const nbase::Marshallable& body) {
  nbase::PackBuffer buffer;
  nbase::Pack pack(buffer);
  body.marshal(pack);
  return std::string(pack.data(), pack.size());
}

base::core::Property Bag(std::initializer_list<std::pair<const uint32_t, std::string>> tags) {
  return base::core::Property(base::core::Property::PropertyMap(tags));
}

bool RecordingUserService::OnWaitablePacket(base::core::LinkFrame& frame, const nbase::Unpack& body,
                                            const base::core::CoreCallback& callback) {
  // The batch is recovered from the waiting callback, not from the frame. Any other request fails
  // the cast and passes through unrecorded.
  if (const auto* query = dynamic_cast<const yub::service::GetUInfoRequest*>(yub::service::SentRequest(callback))) {
    std::lock_guard<std::mutex> hold(lock_);
    batches_.push_back(query->accids);
  }
  return UserService::OnWaitablePacket(frame, body, callback);
}

std::vector<std::set<std::string>> RecordingUserService::batches() {
  std::lock_guard<std::mutex> hold(lock_);
  return batches_;
}

UserServiceTest::UserServiceTest() : core_(std::make_unique<testing_support::ScopedCoreZero>("me")) {
  // Starting the core resets its per-login state, the document included.
  core()->Init(true);
  EXPECT_TRUE(core()->LoadDocument());
  service_ = new RecordingUserService;
  EXPECT_TRUE(core()->RegisterService(service_));
}

UserServiceTest::~UserServiceTest() {
  // Store work still queued is finished while the core exists; only then is the core torn down.
  FlushStore();
  core_.reset();
}

int UserServiceTest::Push(uint8_t cid, const std::string& body, uint16_t res) {
  base::core::LinkFrame frame(3, cid);
  frame.res = res;
  nbase::Unpack unpack(body.data(), body.size());
  int answer = 0;
  RunOnCore([&] { answer = service_->OnPacket(frame, unpack); });
  return answer;
}

bool UserServiceTest::Reply(uint8_t cid, const std::string& body, uint16_t res,
                            const base::core::CoreCallback& callback) {
  base::core::LinkFrame frame(3, cid);
  frame.res = res;
  nbase::Unpack unpack(body.data(), body.size());
  bool handled = false;
  RunOnCore([&] { handled = service_->OnWaitablePacket(frame, unpack, callback); });
  return handled;
}

void UserServiceTest::RunOnCore(const std::function<void()>& task) {
  // What the task throws is thrown again here, where the test expects it.
  std::exception_ptr thrown;
  // Auto-reset and initially unsignalled, so Wait blocks until the task has run.
  base::WaitableEvent done(false, false);
  // Capturing by reference is sound because Wait keeps this stack frame alive until Signal.
  // Calling this from the core thread itself would block forever, since the posted task could
  // never start.
  core()->PostTask(FROM_HERE, [&] {
    try {
      task();
    } catch (...) {
      thrown = std::current_exception();
    }
    done.Signal();
  });
  done.Wait();
  if (thrown)
    std::rethrow_exception(thrown);
}

void UserServiceTest::FlushCore() {
  // The first round waits for tasks already queued, the second for those they posted. Work posted
  // a level deeper is not covered.
  RunOnCore([] {});
  RunOnCore([] {});
}

base::core::Property UserServiceTest::Relation(const std::string& accid) {
  base::core::Property item;
  if (core()->HasDataItem(yub::service::UserRelations::kDataName, accid))
    core()->GetDataItem(yub::service::UserRelations::kDataName, accid, item);
  return item;
}

std::list<base::core::Property> UserServiceTest::Relations() {
  std::list<base::core::Property> items;
  core()->GetItemDatas(yub::service::UserRelations::kDataName, items);
  return items;
}

}  // namespace yub_user_test
