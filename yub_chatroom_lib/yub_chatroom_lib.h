#ifndef YUB_CHATROOM_LIB_YUB_CHATROOM_LIB_H_
#define YUB_CHATROOM_LIB_YUB_CHATROOM_LIB_H_

// The chatroom library's hold on the process-wide foundation objects it
// shares with the IM library (at-exit manager, URL session manager, global
// timer thread) and the socket layer. Runs on the host's thread.

namespace yub_chatroom {

// Takes shared references to the live objects (creating each only when none
// is alive), starts the socket layer and the network-change observer. Never
// refuses; a second call repeats the steps.
void YUBChatroomInit();

// Stops the socket layer and drops the references, the at-exit manager last;
// an object another holder (the IM library) keeps stays alive. Runs after the
// chatroom manager has closed every room and stopped its threads.
void YUBChatroomCleanup();

}  // namespace yub_chatroom

#endif  // YUB_CHATROOM_LIB_YUB_CHATROOM_LIB_H_
