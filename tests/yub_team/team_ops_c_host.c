#include "team_ops_c_host.h"

#include <pthread.h>
#include <stdbool.h>
#include <string.h>

#include "yub_sdk/yub_sdk.h"

enum { kMaxKept = 64 };

static pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
static TeamCAnswer answers[kMaxKept];
static int answer_count;

static void Copy(char *to, size_t size, const char *from) {
  if (!from) from = "(null)";
  strncpy(to, from, size - 1);
  to[size - 1] = '\0';
}

static void Keep(int code, int id, int count, const char *tid, const char *result, const char *ext) {
  pthread_mutex_lock(&lock);
  if (answer_count < kMaxKept) {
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
  Keep(code, -1, count, tid, result, ext);
}

void team_c_operate(TeamCOperation operation, const char *tid, const char *text1, const char *text2, int flag) {
  const bool on = flag != 0;
  switch (operation) {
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
    case kTeamCQueryMuteListOnline: yub_team_query_mute_list_online_async(tid, NULL, OnMuteList, NULL); break;
  }
}

int team_c_answer_count(void) {
  pthread_mutex_lock(&lock);
  int count = answer_count;
  pthread_mutex_unlock(&lock);
  return count;
}

TeamCAnswer team_c_answer(int index) {
  TeamCAnswer answer;
  memset(&answer, 0, sizeof(answer));
  pthread_mutex_lock(&lock);
  if (index >= 0 && index < answer_count) answer = answers[index];
  pthread_mutex_unlock(&lock);
  return answer;
}
