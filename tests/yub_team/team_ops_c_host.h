/* A host written in C that calls the team operations and keeps their
   answers. */
#ifndef TESTS_YUB_TEAM_TEAM_OPS_C_HOST_H_
#define TESTS_YUB_TEAM_TEAM_OPS_C_HOST_H_

#ifdef __cplusplus
extern "C" {
#endif

/* One answer: a team event, or for the mute list (id -1) its count, or a
   query's (id kTeamCQueryAnswer; code: the invitors' code, or the members'
   include flag; the block queries' text as result). */
typedef struct {
  int code;
  int id;
  int count;
  char tid[64];
  char result[4096];
  char ext[256];
} TeamCAnswer;

typedef enum {
  kTeamCCreate,               /* text1 team info, text2 ids */
  kTeamCInvite,               /* text1 ids */
  kTeamCInvite2,              /* text1 ids, text2 attachment */
  kTeamCKick,                 /* text1 ids */
  kTeamCLeave,
  kTeamCDismiss,
  kTeamCUpdateInfo,           /* text1 team info */
  kTeamCApplyJoin,            /* text1 reason */
  kTeamCPassApply,            /* text1 applicant */
  kTeamCRejectApply,          /* text1 applicant, text2 reason */
  kTeamCAddManagers,          /* text1 ids */
  kTeamCRemoveManagers,       /* text1 ids */
  kTeamCTransfer,             /* text1 new owner, flag leave */
  kTeamCUpdateMyProperty,     /* text1 member info */
  kTeamCUpdateOtherNick,      /* text1 member info */
  kTeamCAcceptInvitation,     /* text1 invitor */
  kTeamCRejectInvitation,     /* text1 invitor, text2 reason */
  kTeamCQueryInfoOnline,
  kTeamCMuteMember,           /* text1 account, flag mute */
  kTeamCMute,                 /* flag mute */
  kTeamCQueryMuteListOnline,
  kTeamCQueryAllMyTeams,
  kTeamCQueryAllMyTeamsInfo,  /* text1 extension */
  kTeamCQueryMyAllMemberInfos,
  kTeamCQueryTeamMembers,     /* text1 extension, flag include member info */
  kTeamCQueryTeamMember,      /* text1 account */
  kTeamCQueryTeamMemberBlock, /* text1 account */
  kTeamCQueryTeamInfo,
  kTeamCQueryTeamInfoBlock,
  kTeamCQueryMembersInvitor,  /* text1 accounts */
  kTeamCQueryTeamsByKeyword,  /* text1 keyword */
  kTeamCMsgAckRead,           /* text1 messages */
  kTeamCMsgQueryUnreadList,   /* text1 message */
} TeamCOperation;

enum { kTeamCQueryAnswer = -2 };

void team_c_operate(TeamCOperation operation, const char *tid, const char *text1, const char *text2, int flag);
int team_c_answer_count(void);
TeamCAnswer team_c_answer(int index);

#ifdef __cplusplus
}
#endif

#endif /* TESTS_YUB_TEAM_TEAM_OPS_C_HOST_H_ */
