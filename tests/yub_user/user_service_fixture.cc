#include "tests/yub_user/user_service_fixture.h"

#include <cstdio>

#include "base/synchronization/waitable_event.h"
#include "yub_service/service/user/user_relations.h"

namespace yub_user_test {

std::string Bytes(const nbase::Marshallable& body) {
  nbase::PackBuffer buffer;
  nbase::Pack pack(buffer);
  body.marshal(pack);
  return std::string(pack.data(), pack.size());
}

std::string Hex(const std::string& bytes) {
  std::string out;
  char digits[4];
  for (unsigned char byte : bytes) {
    std::snprintf(digits, sizeof(digits), "%02x", byte);
    if (!out.empty())
      out += ' ';
    out += digits;
  }
  return out;
}

base::core::Property Bag(std::initializer_list<std::pair<const uint32_t, std::string>> tags) {
  return base::core::Property(base::core::Property::PropertyMap(tags));
}

bool RecordingUserService::OnWaitablePacket(base::core::LinkFrame& frame, const nbase::Unpack& body,
                                            const base::core::CoreCallback& callback) {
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
  FlushStore();
  core_.reset();
}

int UserServiceTest::Push(uint8_t cid, const std::string& body, uint16_t res) {
  base::core::LinkFrame frame(3, cid);
  frame.res = res;
  nbase::Unpack unpack(body.data(), body.size());
  return service_->OnPacket(frame, unpack);
}

bool UserServiceTest::Reply(uint8_t cid, const std::string& body, uint16_t res,
                            const base::core::CoreCallback& callback) {
  base::core::LinkFrame frame(3, cid);
  frame.res = res;
  nbase::Unpack unpack(body.data(), body.size());
  // On the core thread, as the core hands answers over.
  bool handled = false;
  base::WaitableEvent done(false, false);
  core()->PostTask([&] {
    handled = service_->OnWaitablePacket(frame, unpack, callback);
    done.Signal();
  });
  done.Wait();
  return handled;
}

void UserServiceTest::FlushCore() {
  base::WaitableEvent done(false, false);
  core()->PostTask([&done] { done.Signal(); });
  done.Wait();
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
