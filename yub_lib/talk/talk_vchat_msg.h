// Clean-up of net-call notifications (notification messages whose attachment
// reports a call): the notifications of one call share the call's channel as
// their client message id, a call of more than two is not kept, and a record
// the account wrote to itself names the peer. Pure functions; any thread.
#ifndef YUB_LIB_TALK_TALK_VCHAT_MSG_H_
#define YUB_LIB_TALK_TALK_VCHAT_MSG_H_

#include <list>

#include "core/core/property.h"

namespace yub {

// True when `msg` is to be dropped; otherwise it may have been changed.
bool ParseVChatMsg(base::core::Property& msg);
// ParseVChatMsg on each; with `remove` the dropped ones leave the list.
void ParseVChatMsgs(std::list<base::core::Property>& msgs, bool remove);

}  // namespace yub

#endif  // YUB_LIB_TALK_TALK_VCHAT_MSG_H_
