/*
 * Turns one operation code into one super-team call of the C interface and keeps what comes back
 * for the test to read later by index. A call first goes through the local queries and, if it is
 * none of them, through the operations answered by an event. The callbacks reduce their different
 * signatures to one record and append it under a shared lock, while the accessors copy records out
 * under the same lock. Nothing empties the lists, so a reader starts from the count it saw before
 * its first call.
 */
#include "super_team_c_host.h"

#include <pthread.h>
#include <stdbool.h>
#include <string.h>

#include "yub_sdk/yub_sdk.h"

/* Limit of each list, not of both together; one run of the 27 operations fits. */
enum { kMaxKept = 64 };

/* Entries 0 to count - 1 are filled in order of arrival and are not changed afterwards, so an
   index stays valid once count has passed it. */
typedef struct {
  SuperTeamCAnswer kept[kMaxKept];
  int count;
} Kept;

static pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
static Kept answers;
static Kept notices;

/* Needs a size of at least 1. strncpy writes no terminator when the source fills the space, hence
   the last byte set by hand: a 64-byte tid holds at most 63 characters. Longer JSON results are
   cut the same way and may then no longer parse. */
static void Copy(char *to, size_t size, const char *from) {
  if (!from) from = "(null)";
  strncpy(to, from, size - 1);
  to[size - 1] = '\0';
}

static void Keep(Kept *into, int code, int id, int count, int flag, const char *tid, const char *result,
                 const char *ext) {
  pthread_mutex_lock(&lock);
  /* A full list drops further records silently and its count stays at 64. */
  if (into->count < kMaxKept) {
    /* The count rises before the fields are filled; readers can't see the half-written record
       because they need the lock too. */
    SuperTeamCAnswer *answer = &into->kept[into->count++];
    answer->code = code;
    answer->id = id;
    answer->count = count;
    answer->flag = flag;
    Copy(answer->tid, sizeof(answer->tid), tid);
    Copy(answer->result, sizeof(answer->result), result);
    Copy(answer->ext, sizeof(answer->ext), ext);
  }
  pthread_mutex_unlock(&lock);
}

static void OnEvent(int code, int id, const char *tid, const char *result, const char *ext, const void *ud) {
  (void)ud;
  Keep(&answers, code, id, 0, 0, tid, result, ext);
}

static void OnNotice(int code, int id, const char *tid, const char *result, const char *ext, const void *ud) {
  (void)ud;
  Keep(&notices, code, id, 0, 0, tid, result, ext);
}

static void OnTeams(int count, const char *result, const char *ext, const void *ud) {
  (void)ud;
  /* This callback brings no code and no team, so 0 and an empty tid stand in for them. */
  Keep(&answers, 0, kSuperTeamCQueryAnswer, count, 0, "", result, ext);
}

static void OnMembers(int code, const char *tid, int count, bool include, const char *result, const char *ext,
                      const void *ud) {
  (void)ud;
  Keep(&answers, code, kSuperTeamCQueryAnswer, count, include ? 1 : 0, tid, result, ext);
}

static void OnMember(const char *tid, const char *accid, const char *result, const char *ext, const void *ud) {
  (void)ud;
  (void)accid;
  Keep(&answers, 0, kSuperTeamCQueryAnswer, 0, 0, tid, result, ext);
}

static void OnTeamInfo(const char *tid, const char *result, const char *ext, const void *ud) {
  (void)ud;
  Keep(&answers, 0, kSuperTeamCQueryAnswer, 0, 0, tid, result, ext);
}

/* A blocking query's text, kept as an answer and freed. */
static void KeepBlock(const char *tid, char *text) {
  /* Keep copies the text, so the library's buffer can be released right after. The record is there
     before super_team_c_operate returns, unlike an answer still on its way to a callback. */
  Keep(&answers, 0, kSuperTeamCQueryAnswer, 0, 0, tid, text, "");
  yub_global_free_str_buf(text);
}

void super_team_c_register(void) { yub_super_team_reg_team_event_cb(NULL, OnNotice, NULL); }

/* The local queries; false for another operation. */
static bool Query(SuperTeamCOperation operation, const char *tid, const char *text1, bool on) {
  /* True means only that the query was issued; its outcome is in the kept record. */
  switch (operation) {
    case kSuperTeamCQueryAllMyTeams: yub_super_team_query_all_my_teams_async(NULL, OnTeams, NULL); return true;
    case kSuperTeamCQueryAllMyTeamsInfo:
      yub_super_team_query_all_my_teams_info_async(text1, OnTeams, NULL);
      return true;
    case kSuperTeamCQueryTeamsByKeyword:
      yub_super_team_query_teams_info_by_keyword_async(text1, NULL, OnTeams, NULL);
      return true;
    case kSuperTeamCQueryMyAllMemberInfos:
      yub_super_team_query_my_all_member_infos_async(text1, OnTeams, NULL);
      return true;
    case kSuperTeamCQueryTeamMembers:
      yub_super_team_query_team_members_async(tid, on, text1, OnMembers, NULL);
      return true;
    case kSuperTeamCQueryTeamMember:
      yub_super_team_query_team_member_async(tid, text1, NULL, OnMember, NULL);
      return true;
    case kSuperTeamCQueryTeamMemberBlock:
      KeepBlock(tid, yub_super_team_query_team_member_block(tid, text1));
      return true;
    case kSuperTeamCQueryTeamInfoBlock: KeepBlock(tid, yub_super_team_query_team_info_block(tid)); return true;
    case kSuperTeamCQueryTeamInfo: yub_super_team_query_team_info_async(tid, NULL, OnTeamInfo, NULL); return true;
    default: return false;
  }
}

void super_team_c_operate(SuperTeamCOperation operation, const char *tid, const char *text1, const char *text2,
                          int flag) {
  const bool on = flag != 0;
  /* Must come first: the switch below ignores the local queries, as it does unknown values, which
     leave no answer. */
  if (Query(operation, tid, text1, on))
    return;
  switch (operation) {
    case kSuperTeamCInvite: yub_super_team_invite_async(tid, text1, NULL, OnEvent, NULL); break;
    case kSuperTeamCInvite2: yub_super_team_invite_async2(tid, text1, "join us", text2, NULL, OnEvent, NULL); break;
    case kSuperTeamCKick: yub_super_team_kick_async(tid, text1, NULL, OnEvent, NULL); break;
    case kSuperTeamCLeave: yub_super_team_leave_async(tid, NULL, OnEvent, NULL); break;
    case kSuperTeamCUpdateInfo: yub_super_team_update_team_info_async(tid, text1, NULL, OnEvent, NULL); break;
    /* Takes no tid: the team is named inside text1, as in {"tid":"7001","nick":"me"}. */
    case kSuperTeamCUpdateMyProperty: yub_super_team_update_my_property_async(text1, NULL, OnEvent, NULL); break;
    case kSuperTeamCApplyJoin: yub_super_team_apply_join_async(tid, text1, NULL, OnEvent, NULL); break;
    case kSuperTeamCPassApply: yub_super_team_pass_join_apply_async(tid, text1, NULL, OnEvent, NULL); break;
    case kSuperTeamCRejectApply:
      yub_super_team_reject_join_apply_async(tid, text1, text2, NULL, OnEvent, NULL);
      break;
    case kSuperTeamCAddManagers: yub_super_team_add_managers_async(tid, text1, NULL, OnEvent, NULL); break;
    case kSuperTeamCRemoveManagers: yub_super_team_remove_managers_async(tid, text1, NULL, OnEvent, NULL); break;
    case kSuperTeamCTransfer: yub_super_team_transfer_team_async(tid, text1, on, NULL, OnEvent, NULL); break;
    case kSuperTeamCUpdateOtherNick: yub_super_team_update_other_nick_async(text1, NULL, OnEvent, NULL); break;
    case kSuperTeamCAcceptInvitation:
      yub_super_team_accept_invitation_async(tid, text1, NULL, OnEvent, NULL);
      break;
    case kSuperTeamCRejectInvitation:
      yub_super_team_reject_invitation_async(tid, text1, text2, NULL, OnEvent, NULL);
      break;
    case kSuperTeamCMuteMember: yub_super_team_mute_member_async(tid, text1, on, NULL, OnEvent, NULL); break;
    case kSuperTeamCMute: yub_super_team_mute_async(tid, on, NULL, OnEvent, NULL); break;
    /* Answered as an event, so its record carries a notification id instead of
       kSuperTeamCQueryAnswer. */
    case kSuperTeamCQueryInfoOnline: yub_super_team_query_team_info_online_async(tid, NULL, OnEvent, NULL); break;
    default: break;
  }
}

static int CountOf(const Kept *kept) {
  pthread_mutex_lock(&lock);
  int count = kept->count;
  pthread_mutex_unlock(&lock);
  return count;
}

static SuperTeamCAnswer At(const Kept *kept, int index) {
  SuperTeamCAnswer answer;
  /* An index out of range yields this zeroed record, whose id 0 differs from
     kSuperTeamCQueryAnswer (-2). */
  memset(&answer, 0, sizeof(answer));
  pthread_mutex_lock(&lock);
  if (index >= 0 && index < kept->count) answer = kept->kept[index];
  pthread_mutex_unlock(&lock);
  return answer;
}

int super_team_c_answer_count(void) { return CountOf(&answers); }
SuperTeamCAnswer super_team_c_answer(int index) { return At(&answers, index); }
int super_team_c_notice_count(void) { return CountOf(&notices); }
SuperTeamCAnswer super_team_c_notice(int index) { return At(&notices, index); }
