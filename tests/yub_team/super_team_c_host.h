/* A host written in C that calls every super-team function and keeps their
   answers. */
#ifndef TESTS_YUB_TEAM_SUPER_TEAM_C_HOST_H_
#define TESTS_YUB_TEAM_SUPER_TEAM_C_HOST_H_

#ifdef __cplusplus
extern "C" {
#endif

/* One answer: a super-team event (code, notification id), or a query's (id
   kSuperTeamCQueryAnswer; code: the member query's result code; flag: its
   include flag; the block queries' text as result). */
typedef struct {
  int code;
  int id;
  int count;
  int flag;
  char tid[64];
  char result[4096];
  char ext[256];
} SuperTeamCAnswer;

typedef enum {
  kSuperTeamCInvite,               /* text1 ids */
  kSuperTeamCInvite2,              /* text1 ids, text2 attachment */
  kSuperTeamCKick,                 /* text1 ids */
  kSuperTeamCLeave,
  kSuperTeamCUpdateInfo,           /* text1 team info */
  kSuperTeamCUpdateMyProperty,     /* text1 member info */
  kSuperTeamCApplyJoin,            /* text1 reason */
  kSuperTeamCPassApply,            /* text1 applicant */
  kSuperTeamCRejectApply,          /* text1 applicant, text2 reason */
  kSuperTeamCAddManagers,          /* text1 ids */
  kSuperTeamCRemoveManagers,       /* text1 ids */
  kSuperTeamCTransfer,             /* text1 new owner, flag leave */
  kSuperTeamCUpdateOtherNick,      /* text1 member info */
  kSuperTeamCAcceptInvitation,     /* text1 invitor */
  kSuperTeamCRejectInvitation,     /* text1 invitor, text2 reason */
  kSuperTeamCMuteMember,           /* text1 account, flag mute */
  kSuperTeamCMute,                 /* flag mute */
  kSuperTeamCQueryInfoOnline,
  kSuperTeamCQueryAllMyTeams,
  kSuperTeamCQueryAllMyTeamsInfo,  /* text1 extension */
  kSuperTeamCQueryTeamsByKeyword,  /* text1 keyword */
  kSuperTeamCQueryMyAllMemberInfos,
  kSuperTeamCQueryTeamMembers,     /* text1 extension, flag include member info */
  kSuperTeamCQueryTeamMember,      /* text1 account */
  kSuperTeamCQueryTeamMemberBlock, /* text1 account */
  kSuperTeamCQueryTeamInfoBlock,
  kSuperTeamCQueryTeamInfo,
} SuperTeamCOperation;

enum { kSuperTeamCQueryAnswer = -2 };

/* Registers the host's super-team event callback, which keeps what it hears
   apart from the calls' answers. */
void super_team_c_register(void);
void super_team_c_operate(SuperTeamCOperation operation, const char *tid, const char *text1, const char *text2,
                          int flag);
int super_team_c_answer_count(void);
SuperTeamCAnswer super_team_c_answer(int index);
/* What the registered callback heard. */
int super_team_c_notice_count(void);
SuperTeamCAnswer super_team_c_notice(int index);

#ifdef __cplusplus
}
#endif

#endif /* TESTS_YUB_TEAM_SUPER_TEAM_C_HOST_H_ */
