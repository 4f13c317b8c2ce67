/*
 * Feeds hand-made pushes to a talk service: Push marshals a body, pairs its bytes with a frame
 * carrying key and result code, and returns what OnPacket answered.
 */
#include "support/yub/talk_push_fixture.h"

#include "core/core/link_frame.h"
#include "core/core/service_id.h"

namespace testing_support {

void TalkPushFixture::SetUp() {
  ASSERT_TRUE(core_.core()->RegisterService(new RecordingNotifyService(&marks_)));
  talk_ = new yub::service::TalkService;
  ASSERT_TRUE(core_.core()->RegisterService(talk_));
}

int TalkPushFixture::Push(uint8_t cid, const nbase::Marshallable& body, uint64_t key, uint16_t res) {
  base::core::LinkFrame frame(static_cast<uint8_t>(base::core::SVID_YUB_TALK), cid);
  frame.res = res;
  frame.notify_key = key;
  nbase::PackBuffer buffer;
  nbase::Pack pack(buffer);
  body.marshal(pack);
  nbase::Unpack unpack(pack.data(), pack.size());
  int answer = 0;
  // The lambda borrows frame, unpack and answer from this stack frame, so Push relies on Run
  // returning only once it has finished.
  core_thread_.Run([&] { answer = talk_->OnPacket(frame, unpack); });
  return answer;
}

}  // namespace testing_support
