/*
 * Drives the chatroom library through its C interface and turns what it reports into a list that a
 * test can read by index. Each callback, whether registered once or passed with a single
 * operation, flattens its arguments into one record through Keep, and the blocking queries end
 * there too. One mutex guards the records and their count, so callbacks may arrive on library
 * threads while the test reads. Register before entering a room, since enter, exit, link, message
 * and send-ack reports reach the list only through the registered callbacks.
 */
#include "rooms_c_host.h"

#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "yub_chatroom_sdk/yub_chatroom_sdk.h"

/* Once this many answers are held, later ones are dropped and the earliest stay, so a count of 256
   may stand for more. */
enum { kMaxKept = 256 };

static pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
static RoomsCAnswer answers[kMaxKept];
static int answer_count;

/* Cuts the text to fit: with a size of 4, "abcdef" is kept as "abc". strncpy writes no terminator
   when the source fills the space, hence the explicit one; size must be at least 1. A null source
   becomes "(null)", which tells it apart from an empty string. */
static void Copy(char *to, size_t size, const char *from) {
  if (!from) from = "(null)";
  strncpy(to, from, size - 1);
  to[size - 1] = '\0';
}

/* Copies both strings during the call, so no pointer from a callback is held after it returns. The
   count goes up before the fields are filled, which readers can't notice because they take the
   same lock. */
static void Keep(RoomsCAnswerKind kind, int64_t room_id, int code, int value, const char *text, const char *ext) {
  pthread_mutex_lock(&lock);
  if (answer_count < kMaxKept) {
    RoomsCAnswer *answer = &answers[answer_count++];
    answer->kind = kind;
    answer->room_id = room_id;
    answer->code = code;
    answer->value = value;
    Copy(answer->text, sizeof(answer->text), text);
    Copy(answer->ext, sizeof(answer->ext), ext);
  }
  pthread_mutex_unlock(&lock);
}

static void OnEnter(int64_t room_id, int step, int code, const char *result, const char *ext, const void *ud) {
  (void)ud;
  Keep(kRoomsCEnter, room_id, code, step, result, ext);
}

/* The exit callback carries a single string, so it is kept as both text and ext; the reason goes
   into value. */
static void OnExit(int64_t room_id, int code, int reason, const char *ext, const void *ud) {
  (void)ud;
  Keep(kRoomsCExit, room_id, code, reason, ext, ext);
}

static void OnLink(int64_t room_id, int condition, const char *ext, const void *ud) {
  (void)ud;
  Keep(kRoomsCLink, room_id, 0, condition, "", ext);
}

static void OnSendAck(int64_t room_id, int code, const char *msg, const char *ext, const void *ud) {
  (void)ud;
  Keep(kRoomsCSendAck, room_id, code, 0, msg, ext);
}

static void OnReceive(int64_t room_id, const char *msg, const char *ext, const void *ud) {
  (void)ud;
  Keep(kRoomsCReceive, room_id, 0, 0, msg, ext);
}

static void OnReceiveBatch(int64_t room_id, const char *msgs, const char *ext, const void *ud) {
  (void)ud;
  Keep(kRoomsCReceiveBatch, room_id, 0, 0, msgs, ext);
}

static void OnNotification(int64_t room_id, const char *attachment, const char *ext, const void *ud) {
  (void)ud;
  Keep(kRoomsCNotification, room_id, 0, 0, attachment, ext);
}

/* Shared by many operations, and the record holds the room and code but not the operation. A test
   with several requests under way in one room has to tell their answers apart by other means, such
   as running them one at a time. */
static void OnResult(int64_t room_id, int code, const char *result, const char *ext, const void *ud) {
  (void)ud;
  Keep(kRoomsCResult, room_id, code, 0, result, ext);
}

/* A blocking query's text, kept as an answer and freed as the host must. */
static void KeepBlock(int64_t room_id, char *text) {
  /* Keep copies the text, so it has to run before the free. A null result passes through both: it
     is kept as "(null)", and free ignores it. */
  Keep(kRoomsCBlockText, room_id, 0, 0, text, "");
  free(text);
}

/* The user data is NULL throughout because the callbacks write to this file's static list. The
   per-operation callbacks OnResult and OnPlainResult are not set here; they go along with each
   request. */
void rooms_c_register(void) {
  yub_chatroom_reg_enter_cb(NULL, OnEnter, NULL);
  yub_chatroom_reg_exit_cb(NULL, OnExit, NULL);
  yub_chatroom_reg_link_condition_cb(NULL, OnLink, NULL);
  yub_chatroom_reg_send_msg_ack_cb(NULL, OnSendAck, NULL);
  yub_chatroom_reg_receive_msg_cb(NULL, OnReceive, NULL);
  yub_chatroom_reg_receive_msgs_cb(NULL, OnReceiveBatch, NULL);
  yub_chatroom_reg_receive_notification_cb(NULL, OnNotification, NULL);
}

bool rooms_c_enter(int64_t room_id, const char *anonymity_json, const char *enter_info_json) {
  return yub_chatroom_enter_with_anoymity(room_id, anonymity_json, enter_info_json);
}

/* Room messages, history and robots; false for another operation. */
static bool MessageOperation(RoomsCOperation operation, int64_t room_id, const char *text1, int64_t number) {
  /* The two robot queries that block add their answer before this returns, on the calling thread.
     The send passes no callback of its own, so its outcome shows up through the registered
     OnSendAck. */
  switch (operation) {
    case kRoomsCSendMsg:
      yub_chatroom_send_msg(room_id, text1);
      return true;
    case kRoomsCGetMsgHistory:
      yub_chatroom_get_msg_history_online_async(room_id, text1, NULL, OnResult, NULL);
      return true;
    case kRoomsCGetRobots:
      yub_chatroom_get_robots_async(room_id, number, NULL, OnResult, NULL);
      return true;
    case kRoomsCQueryAllRobots:
      KeepBlock(room_id, yub_chatroom_query_all_robots_block(room_id));
      return true;
    case kRoomsCQueryRobot:
      KeepBlock(room_id, yub_chatroom_query_robot_by_accid_block(room_id, text1));
      return true;
    default:
      return false;
  }
}

/* For operations that report no result text: text is kept empty, not "(null)", and only the code
   and ext tell the outcome. */
static void OnPlainResult(int64_t room_id, int code, const char *ext, const void *ud) {
  (void)ud;
  Keep(kRoomsCPlainResult, room_id, code, 0, "", ext);
}

/* Member, information and queue operations; false for another operation. */
static bool RoomOperation(RoomsCOperation operation, int64_t room_id, const char *text1, const char *text2,
                          int64_t number, bool flag) {
  /* What text1, text2, number and flag mean depends on the operation, and those a case does not
     pass on are ignored. In this switch number reaches only the temporary mute, for example. The
     callback given must match the operation's form, with or without a result text. */
  switch (operation) {
    case kRoomsCGetMembers:
      yub_chatroom_get_members_online_async(room_id, text1, NULL, OnResult, NULL);
      return true;
    case kRoomsCGetMembersByIds:
      yub_chatroom_get_members_by_ids_online_async(room_id, text1, NULL, OnResult, NULL);
      return true;
    case kRoomsCSetMemberAttribute:
      yub_chatroom_set_member_attribute_async(room_id, text1, NULL, OnResult, NULL);
      return true;
    case kRoomsCGetInfo:
      yub_chatroom_get_info_async(room_id, NULL, OnResult, NULL);
      return true;
    case kRoomsCKickMember:
      yub_chatroom_kick_member_async(room_id, text1, text2, NULL, OnPlainResult, NULL);
      return true;
    case kRoomsCTempMuteMember:
      yub_chatroom_temp_mute_member_async(room_id, text1, number, flag, text2, NULL, OnResult, NULL);
      return true;
    case kRoomsCUpdateRoomInfo:
      yub_chatroom_update_room_info_async(room_id, text1, flag, text2, NULL, OnPlainResult, NULL);
      return true;
    case kRoomsCUpdateMyRole:
      yub_chatroom_update_my_role_async(room_id, text1, flag, "", text2, OnPlainResult, NULL);
      return true;
    case kRoomsCQueueOffer:
      yub_chatroom_queue_offer_async(room_id, text1, text2, "", OnPlainResult, NULL);
      return true;
    case kRoomsCQueuePoll:
      yub_chatroom_queue_poll_async(room_id, text1, NULL, OnResult, NULL);
      return true;
    case kRoomsCQueueList:
      yub_chatroom_queue_list_async(room_id, NULL, OnResult, NULL);
      return true;
    case kRoomsCQueueHeader:
      yub_chatroom_queue_header_async(room_id, NULL, OnResult, NULL);
      return true;
    case kRoomsCQueueDrop:
      yub_chatroom_queue_drop_async(room_id, NULL, OnPlainResult, NULL);
      return true;
    case kRoomsCBatchUpdate:
      yub_chatroom_batch_upate_async(room_id, text1, flag, text2, NULL, OnResult, NULL);
      return true;
    default:
      return false;
  }
}

void rooms_c_operate(RoomsCOperation operation, int64_t room_id, const char *text1, const char *text2,
                     int64_t number, bool flag) {
  if (MessageOperation(operation, room_id, text1, number))
    return;
  if (RoomOperation(operation, room_id, text1, text2, number, flag))
    return;
  /* Nothing is kept for an operation that neither switch knows, so a test waiting for the answer
     count to grow would see no change; this line is the only sign. */
  fprintf(stderr, "rooms_c_operate: operation %d has no row\n", (int)operation);
}

int rooms_c_answer_count(void) {
  pthread_mutex_lock(&lock);
  const int count = answer_count;
  pthread_mutex_unlock(&lock);
  return count;
}

RoomsCAnswer rooms_c_answer(int index) {
  RoomsCAnswer answer;
  /* Gives an index out of range a defined answer: kind -1, zero numbers and empty strings. With
     three answers held, 0 to 2 are found, while 3 and -1 get this record. */
  memset(&answer, 0, sizeof(answer));
  answer.kind = (RoomsCAnswerKind)-1;
  pthread_mutex_lock(&lock);
  if (index >= 0 && index < answer_count)
    answer = answers[index];
  pthread_mutex_unlock(&lock);
  /* Returned by value, so the caller's copy stays as it is when the list is forgotten and its
     slots are filled again. */
  return answer;
}

void rooms_c_forget_answers(void) {
  pthread_mutex_lock(&lock);
  /* Resetting the count is enough, since slots at or beyond it are never read and Keep overwrites
     them from index 0. An answer to an earlier request that arrives after this is still kept, as
     one of the new ones. */
  answer_count = 0;
  pthread_mutex_unlock(&lock);
}
