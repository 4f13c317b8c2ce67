/* A host written in C that calls the chatroom library's room functions and
   keeps every answer its callbacks get, in arrival order. Each section of
   operations belongs to one family of functions; a family adds its
   operations and answer kinds in its own section. */
#ifndef TESTS_YUB_CHATROOM_ROOMS_C_HOST_H_
#define TESTS_YUB_CHATROOM_ROOMS_C_HOST_H_

#include <stdbool.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef enum {
  kRoomsCEnter,        /* code, value step, text result */
  kRoomsCExit,         /* code, value reason, text extension */
  kRoomsCLink,         /* value condition */
  kRoomsCSendAck,      /* code, text message */
  kRoomsCReceive,      /* text message */
  kRoomsCReceiveBatch, /* text array of messages */
  kRoomsCNotification, /* text attachment */
  kRoomsCResult,       /* code, text result, extension in ext */
  kRoomsCPlainResult,  /* code, extension in ext */
  kRoomsCBlockText     /* text returned by a blocking query ("(null)" for NULL) */
} RoomsCAnswerKind;

typedef struct {
  RoomsCAnswerKind kind;
  int64_t room_id;
  int code;
  int value;
  char text[8192];
  char ext[256];
} RoomsCAnswer;

typedef enum {
  /* Room messages, history and robots. */
  kRoomsCSendMsg,         /* text1 message JSON */
  kRoomsCGetMsgHistory,   /* text1 query JSON */
  kRoomsCGetRobots,       /* number time tag */
  kRoomsCQueryAllRobots,  /* a blocking query */
  kRoomsCQueryRobot,      /* text1 account id; a blocking query */
  /* Member, information and queue operations. */
  kRoomsCGetMembers,       /* text1 query JSON */
  kRoomsCGetMembersByIds,  /* text1 JSON array of accounts */
  kRoomsCSetMemberAttribute, /* text1 attribute JSON */
  kRoomsCGetInfo,
  kRoomsCKickMember,       /* text1 account, text2 notify extension */
  kRoomsCTempMuteMember,   /* text1 account, number seconds, flag notify, text2 notify extension */
  kRoomsCUpdateRoomInfo,   /* text1 room JSON, flag notify, text2 notify extension */
  kRoomsCUpdateMyRole,     /* text1 member JSON, flag notify, text2 extension JSON */
  kRoomsCQueueOffer,       /* text1 key, text2 value */
  kRoomsCQueuePoll,        /* text1 key */
  kRoomsCQueueList,
  kRoomsCQueueHeader,
  kRoomsCQueueDrop,
  kRoomsCBatchUpdate,      /* text1 elements JSON, flag notify, text2 notify extension */
  kRoomsCOperationCount
} RoomsCOperation;

/* Registers every callback of the host (again after a library clean-up). */
void rooms_c_register(void);
/* Enters anonymously. */
bool rooms_c_enter(int64_t room_id, const char *anonymity_json, const char *enter_info_json);
void rooms_c_operate(RoomsCOperation operation, int64_t room_id, const char *text1, const char *text2,
                     int64_t number, bool flag);
int rooms_c_answer_count(void);
/* The answer at `index` (0 first); an empty answer of kind -1 past the end. */
RoomsCAnswer rooms_c_answer(int index);
void rooms_c_forget_answers(void);

#ifdef __cplusplus
}
#endif

#endif /* TESTS_YUB_CHATROOM_ROOMS_C_HOST_H_ */
