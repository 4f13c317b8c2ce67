/*
 * Turns an operation code and a few plain arguments into one call of the C interface and stores
 * what comes back in a fixed table. team_c_operate first offers the operation to QueryOrReceipt
 * and handles the rest itself; each callback then reduces its own signature to one common answer
 * and passes it to Keep. Asynchronous answers may arrive on another thread, so one mutex guards
 * the table and its count. The table is never cleared: a reader notes team_c_answer_count before
 * it starts and reads on from that index.
 */
#include "team_ops_c_host.h"

#include <pthread.h>
#include <stdbool.h>
#include <string.h>

#include "yub_sdk/yub_sdk.h"

/* The limit for the whole process, not for one test, since nothing resets the count. */
enum { kMaxKept = 64 };

/* Guards answers and answer_count. It is not held while the library is called, so a callback can
   take it on whichever thread it runs. */
static pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
static TeamCAnswer answers[kMaxKept];
static int answer_count;

/* A null text is stored as "(null)", which lets a test tell it from an empty one. strncpy writes
   no end mark when the source fills the space, so the last byte is set by hand: a 64-byte tid
   keeps at most 63 characters. size must be at least 1. */
static void Copy(char *to, size_t size, const char *from) {
  if (!from) from = "(null)";
  strncpy(to, from, size - 1);
  to[size - 1] = '\0';
}

/* The one place that writes to the table. The texts are copied before it returns, so a callback's
   strings need not outlive the callback. */
static void Keep(int code, int id, int count, const char *tid, const char *result, const char *ext) {
  pthread_mutex_lock(&lock);
  /* Once the table is full, further answers are dropped and the count stays at 64, so a reader
     waiting for the next one would not see it come. */
  if (answer_count < kMaxKept) {
    /* The slot is counted before it is filled; readers cannot see it half written, because they
       need the same lock. */
    TeamCAnswer *answer = &answers[answer_count++];
    answer->code = code;
    answer->id = id;
    answer->count = count;
    Copy(answer->tid, sizeof(answer->tid), tid);
    Copy(answer->result, sizeof(answer->result), result);
    Copy(answer->ext, sizeof(answer->ext), ext);
  }
  pthread_mutex_unlock(&lock);
}

static void OnTeamEvent(int code, int id, const char *tid, const char *result, const char *ext, const void *ud) {
  (void)ud;
  Keep(code, id, 0, tid, result, ext);
}

static void OnMuteList(int code, int count, const char *tid, const char *result, const char *ext, const void *ud) {
  (void)ud;
  /* This callback has no notification id. -1 marks its answers, as 0 is already the id of an
     invitation. */
  Keep(code, -1, count, tid, result, ext);
}

static void OnTeams(int count, const char *result, const char *ext, const void *ud) {
  (void)ud;
  /* A list of teams belongs to no single team, so tid is kept as an empty text. */
  Keep(0, kTeamCQueryAnswer, count, "", result, ext);
}

static void OnTeamInfo(const char *tid, const char *result, const char *ext, const void *ud) {
  (void)ud;
  Keep(0, kTeamCQueryAnswer, 0, tid, result, ext);
}

static void OnMembers(const char *tid, int count, bool include, const char *result, const char *ext,
                      const void *ud) {
  (void)ud;
  /* The include flag has no field of its own and travels in code: 1 if members came with their
     info, 0 if not. */
  Keep(include ? 1 : 0, kTeamCQueryAnswer, count, tid, result, ext);
}

static void OnMember(const char *tid, const char *accid, const char *result, const char *ext, const void *ud) {
  (void)ud;
  (void)accid;
  /* The account is not kept; a test finds it in the result text. */
  Keep(0, kTeamCQueryAnswer, 0, tid, result, ext);
}

static void OnInvitors(int code, const char *tid, const char *result, const void *ud) {
  (void)ud;
  Keep(code, kTeamCQueryAnswer, 0, tid, result, "");
}

/* A blocking query's text, kept as an answer and freed. */
static void KeepBlock(const char *tid, char *text) {
  /* Keep copies the text, so it has to come before the buffer is freed. The code is a fixed 0, as
     a blocking query gives none. */
  Keep(0, kTeamCQueryAnswer, 0, tid, text, "");
  /* The buffer came from the library and goes back through the library's own function, not through
     free. */
  yub_global_free_str_buf(text);
}

/* The local queries and read receipts; false for another operation. */
static bool QueryOrReceipt(TeamCOperation operation, const char *tid, const char *text1, bool on) {
  /* Each query gets the callback that fits its signature. The two block queries have their answer
     stored before this function returns, while the others answer through their callback. The
     keyword query takes its callback ahead of the last two arguments, unlike its neighbours. */
  switch (operation) {
    case kTeamCQueryAllMyTeams: yub_team_query_all_my_teams_async(NULL, OnTeams, NULL); return true;
    case kTeamCQueryAllMyTeamsInfo: yub_team_query_all_my_teams_info_async(text1, OnTeams, NULL); return true;
    case kTeamCQueryMyAllMemberInfos: yub_team_query_my_all_member_infos_async(text1, OnTeams, NULL); return true;
    case kTeamCQueryTeamMembers: yub_team_query_team_members_async(tid, on, text1, OnMembers, NULL); return true;
    case kTeamCQueryTeamMember: yub_team_query_team_member_async(tid, text1, NULL, OnMember, NULL); return true;
    case kTeamCQueryTeamMemberBlock: KeepBlock(tid, yub_team_query_team_member_block(tid, text1)); return true;
    case kTeamCQueryTeamInfo: yub_team_query_team_info_async(tid, NULL, OnTeamInfo, NULL); return true;
    case kTeamCQueryTeamInfoBlock: KeepBlock(tid, yub_team_query_team_info_block(tid)); return true;
    case kTeamCQueryMembersInvitor: yub_team_query_members_invitor(tid, text1, OnInvitors, NULL); return true;
    case kTeamCQueryTeamsByKeyword: yub_team_query_teams_info_by_keyword(text1, OnTeams, NULL, NULL); return true;
    case kTeamCMsgAckRead: yub_team_msg_ack_read(tid, text1, NULL, OnTeamEvent, NULL); return true;
    case kTeamCMsgQueryUnreadList: yub_team_msg_query_unread_list(tid, text1, NULL, OnTeamEvent, NULL); return true;
    /* Tells team_c_operate that nothing was called, so it goes on to its own switch; each
       operation must stand in only one of the two. */
    default: return false;
  }
}

/* tid, text1 and text2 are passed on as they are, null included, so a test can also send null.
   What text1 and text2 mean depends on the operation. */
void team_c_operate(TeamCOperation operation, const char *tid, const char *text1, const char *text2, int flag) {
  const bool on = flag != 0;
  if (QueryOrReceipt(operation, tid, text1, on))
    return;
  switch (operation) {
    /* The greeting is fixed because the function has only two free texts, and both are needed here
       for the team info and the ids. */
    case kTeamCCreate: yub_team_create_team_async(text1, text2, "welcome", NULL, OnTeamEvent, NULL); break;
    case kTeamCInvite: yub_team_invite_async(tid, text1, "join us", NULL, OnTeamEvent, NULL); break;
    case kTeamCInvite2: yub_team_invite_async2(tid, text1, "join us", text2, NULL, OnTeamEvent, NULL); break;
    case kTeamCKick: yub_team_kick_async(tid, text1, NULL, OnTeamEvent, NULL); break;
    case kTeamCLeave: yub_team_leave_async(tid, NULL, OnTeamEvent, NULL); break;
    case kTeamCDismiss: yub_team_dismiss_async(tid, NULL, OnTeamEvent, NULL); break;
    case kTeamCUpdateInfo: yub_team_update_team_info_async(tid, text1, NULL, OnTeamEvent, NULL); break;
    case kTeamCApplyJoin: yub_team_apply_join_async(tid, text1, NULL, OnTeamEvent, NULL); break;
    case kTeamCPassApply: yub_team_pass_join_apply_async(tid, text1, NULL, OnTeamEvent, NULL); break;
    case kTeamCRejectApply: yub_team_reject_join_apply_async(tid, text1, text2, NULL, OnTeamEvent, NULL); break;
    case kTeamCAddManagers: yub_team_add_managers_async(tid, text1, NULL, OnTeamEvent, NULL); break;
    case kTeamCRemoveManagers: yub_team_remove_managers_async(tid, text1, NULL, OnTeamEvent, NULL); break;
    case kTeamCTransfer: yub_team_transfer_team_async(tid, text1, on, NULL, OnTeamEvent, NULL); break;
    case kTeamCUpdateMyProperty: yub_team_update_my_property_async(text1, NULL, OnTeamEvent, NULL); break;
    case kTeamCUpdateOtherNick: yub_team_update_other_nick_async(text1, NULL, OnTeamEvent, NULL); break;
    case kTeamCAcceptInvitation: yub_team_accept_invitation_async(tid, text1, NULL, OnTeamEvent, NULL); break;
    case kTeamCRejectInvitation:
      yub_team_reject_invitation_async(tid, text1, text2, NULL, OnTeamEvent, NULL);
      break;
    case kTeamCQueryInfoOnline: yub_team_query_team_info_online_async(tid, NULL, OnTeamEvent, NULL); break;
    case kTeamCMuteMember: yub_team_mute_member_async(tid, text1, on, NULL, OnTeamEvent, NULL); break;
    case kTeamCMute: yub_team_mute_async(tid, on, NULL, OnTeamEvent, NULL); break;
    /* The one operation in this switch whose callback is not OnTeamEvent, as its second value is a
       count. */
    case kTeamCQueryMuteListOnline: yub_team_query_mute_list_online_async(tid, NULL, OnMuteList, NULL); break;
    /* An unknown operation calls nothing and leaves no answer to wait for. */
    default: break;
  }
}

/* The count only grows, so an index below a value once returned stays valid. */
int team_c_answer_count(void) {
  pthread_mutex_lock(&lock);
  int count = answer_count;
  pthread_mutex_unlock(&lock);
  return count;
}

/* Returns a copy, so the caller can read it without the lock while new answers are being stored. */
TeamCAnswer team_c_answer(int index) {
  TeamCAnswer answer;
  /* An index outside the stored answers gives this zeroed answer with empty texts, not an error. */
  memset(&answer, 0, sizeof(answer));
  pthread_mutex_lock(&lock);
  if (index >= 0 && index < answer_count) answer = answers[index];
  pthread_mutex_unlock(&lock);
  return answer;
}
