// Net-call notifications as the talk manager cleans them up before they are
// stored and delivered.
#include <gtest/gtest.h>

#include <list>
#include <string>

#include "yub_lib/talk/talk_vchat_msg.h"

namespace yub {
namespace {

// Builds net-call notifications and checks how they are rewritten in place. ParseVChatMsg copies
// the channel number from the attach JSON into tag 11, may correct the receiver in tag 1, and
// returns true when the message is to be dropped. ParseVChatMsgs does this for a list and removes
// such messages if its flag is set. Tag 11 starts as "own-id", so a message left alone can be told
// from a rewritten one.
base::core::Property Notice(const std::string& type, const std::string& from, const std::string& to,
                            const std::string& attach) {
  base::core::Property msg;
  msg.put_string(8, type);
  msg.put_string(2, from);
  msg.put_string(1, to);
  msg.put_string(10, attach);
  msg.put_string(11, "own-id");
  return msg;
}

TEST(VChatMsg, CleanUpTable) {
  struct Case {
    const char* name;
    const char* type;
    const char* from;
    const char* to;
    const char* attach;
    // True needs type "5", a call kind given as a number, a numeric channel and more than two ids.
    // A dropped message is still rewritten first: channel 81 ends up in tag 11.
    bool dropped;
    const char* client_msg_id;
    // Changes only when sender and receiver are the same: "a" to "a" with ids a and b becomes "b".
    // With no other id in the list, "a" stays.
    const char* receiver;
  } cases[] = {
      {"call between two", "5", "a", "b", R"({"id":101,"data":{"channel":77,"ids":["a","b"]}})", false, "77", "b"},
      {"every call kind", "5", "a", "b", R"({"id":3105,"data":{"channel":78,"ids":["a","b"]}})", false, "78", "b"},
      {"own record names the peer", "5", "a", "a", R"({"id":102,"data":{"channel":79,"ids":["a","b"]}})", false,
       "79", "b"},
      {"own record, nobody else", "5", "a", "a", R"({"id":102,"data":{"channel":80,"ids":["a"]}})", false, "80", "a"},
      {"three on the call", "5", "a", "b", R"({"id":101,"data":{"channel":81,"ids":["a","b","c"]}})", true, "81",
       "b"},
      {"ids not a list", "5", "a", "a", R"({"id":101,"data":{"channel":82,"ids":"a"}})", false, "82", "a"},
      {"not a call kind", "5", "a", "b", R"({"id":1,"data":{"channel":83,"ids":["a","b","c"]}})", false, "own-id",
       "b"},
      {"kind as text", "5", "a", "b", R"({"id":"101","data":{"channel":84,"ids":["a","b","c"]}})", false, "own-id",
       "b"},
      {"no data", "5", "a", "b", R"({"id":101})", false, "own-id", "b"},
      {"channel as text", "5", "a", "b", R"({"id":101,"data":{"channel":"85","ids":["a","b","c"]}})", false,
       "own-id", "b"},
      {"attach not json", "5", "a", "b", "call", false, "own-id", "b"},
      {"not a notification", "0", "a", "b", R"({"id":101,"data":{"channel":86,"ids":["a","b","c"]}})", false,
       "own-id", "b"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    base::core::Property msg = Notice(c.type, c.from, c.to, c.attach);
    EXPECT_EQ(ParseVChatMsg(msg), c.dropped);
    EXPECT_EQ(msg.get_string(11), c.client_msg_id);
    EXPECT_EQ(msg.get_string(1), c.receiver);
  }
}

TEST(VChatMsg, BatchRemovesCallsOfMoreThanTwo) {
  std::list<base::core::Property> msgs{
      Notice("5", "a", "b", R"({"id":101,"data":{"channel":1,"ids":["a","b"]}})"),
      Notice("5", "a", "b", R"({"id":101,"data":{"channel":2,"ids":["a","b","c"]}})"),
      Notice("0", "a", "b", "text"),
  };
  // The copy leaves msgs untouched for the second call.
  std::list<base::core::Property> kept = msgs;
  ParseVChatMsgs(kept, false);
  EXPECT_EQ(kept.size(), 3u);
  // With true, the middle message with three ids goes; the two-party call and the type "0" text
  // stay in their order.
  ParseVChatMsgs(msgs, true);
  ASSERT_EQ(msgs.size(), 2u);
  EXPECT_EQ(msgs.front().get_string(11), "1");
  EXPECT_EQ(msgs.back().get_string(8), "0");
}

}  // namespace
}  // namespace yub
