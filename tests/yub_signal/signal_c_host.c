/* Compiled as C: the public header's structures and callbacks as a C host
   sees them. Answers arrive on the library's core thread. */
#include "signal_c_host.h"

#include <pthread.h>
#include <stdbool.h>
#include <stddef.h>
#include <string.h>

#include "yub_sdk/yub_signaling.h"

/* Guards everything below it: the callbacks write these on the core thread while the test's thread
   reads them. */
static pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
static SignalCAnswer answers[32];
static int answer_count;
static int notice_count;
/* The id from step 0's answer, which the later steps pass on. It is static and at most 63
   characters are copied in, so the last byte stays zero and the string stays terminated. */
static char channel[64];

/* The result comes untyped, so user_data picks the structure to read it as: non-null means the
   detailed info with members, null the plain channel info. A step that passes the wrong one would
   have its result read through the wrong layout. */
static void on_answer(int code, void *result, const void *user_data) {
  const int detailed = user_data != NULL;
  pthread_mutex_lock(&lock);
  /* Answers past the 32nd are dropped and the count stays at 32, so the array is never overrun. */
  if (answer_count < 32) {
    SignalCAnswer *answer = &answers[answer_count++];
    /* Clearing the slot also terminates channel_id, as strncpy may fill 63 of its 64 bytes without
       adding a zero. */
    memset(answer, 0, sizeof *answer);
    answer->code = code;
    answer->has_result = result != NULL;
    answer->member_count = -1;
    if (result && detailed) {
      const YUBSignalingChannelDetailedinfo *info = (const YUBSignalingChannelDetailedinfo *)result;
      answer->member_count = info->member_count;
      strncpy(answer->channel_id, info->channel_info.channel_id, sizeof answer->channel_id - 1);
    } else if (result) {
      const YUBSignalingChannelInfo *info = (const YUBSignalingChannelInfo *)result;
      strncpy(answer->channel_id, info->channel_id, sizeof answer->channel_id - 1);
      /* Only an untagged result gets here, so the answers to join, query and call leave the kept
         id alone. */
      strncpy(channel, info->channel_id, sizeof channel - 1);
    }
  }
  pthread_mutex_unlock(&lock);
}

static void on_notice(const YUBSignalingNotifyInfo *info, const void *user_data) {
  (void)info;
  (void)user_data;
  pthread_mutex_lock(&lock);
  ++notice_count;
  pthread_mutex_unlock(&lock);
}
static void on_notices(const YUBSignalingNotifyInfo **infos, int count, const void *user_data) {
  (void)infos;
  (void)count;
  (void)user_data;
}
static void on_channels(const YUBSignalingChannelDetailedinfo *infos, int count, const void *user_data) {
  (void)infos;
  (void)count;
  (void)user_data;
}
static void on_members(const YUBSignalingChannelDetailedinfo *info, const void *user_data) {
  (void)info;
  (void)user_data;
}

/* user_data says whether the result, when there is one, has members. */
static const int detailed_tag = 1;
/* Only the address matters, not the value 1. The tag is static because answers may come after the
   step that passed it has returned. */
#define DETAILED ((const void *)&detailed_tag)

void signal_c_register(void) {
  /* Online and sync notices share on_notice, so the notice count is the sum of both. */
  yub_signaling_reg_online_notify_cb(on_notice, NULL);
  yub_signaling_reg_mutil_client_sync_notify_cb(on_notice, NULL);
  yub_signaling_reg_offline_notify_cb(on_notices, NULL);
  yub_signaling_reg_channels_sync_cb(on_channels, NULL);
  yub_signaling_reg_members_sync_cb(on_members, NULL);
}

void signal_c_step(int step) {
  char id[64];
  /* The id is copied out so that the lock is free during the library call: on_answer takes the
     same lock. Until step 0 has been answered the copy is an empty string, so a caller must wait
     for that answer before going on. */
  pthread_mutex_lock(&lock);
  memcpy(id, channel, sizeof id);
  pthread_mutex_unlock(&lock);
  switch (step) {
    case 0: {
      YUBSignalingCreateParam param = {2, "c-host", "{\"from\":\"c\"}"};
      yub_signaling_create(&param, on_answer, NULL);
      break;
    }
    case 1: {
      YUBSignalingJoinParam param = {id, "hi", 9, false};
      yub_signaling_join(&param, on_answer, DETAILED);
      break;
    }
    case 2: {
      /* Looks the channel up by the name given in step 0, not by its id. */
      YUBSignalingQueryInfoParam param = {"c-host"};
      yub_signaling_query_channel_info(&param, on_answer, DETAILED);
      break;
    }
    case 3: {
      YUBSignalingInviteParam param = {id, "bob", "c1", "come", true, {true, "title", "content", "{}", true}};
      yub_signaling_invite(&param, on_answer, NULL);
      break;
    }
    case 4: {
      YUBSignalingCancelInviteParam param = {id, "bob", "c1", NULL, false};
      yub_signaling_cancel_invite(&param, on_answer, NULL);
      break;
    }
    case 5: {
      YUBSignalingRejectParam param = {id, "bob", "c2", "no", false};
      yub_signaling_reject(&param, on_answer, NULL);
      break;
    }
    case 6: {
      YUBSignalingAcceptParam param = {id, "bob", "c3", "yes", false, false, 0, NULL};
      yub_signaling_accept(&param, on_answer, NULL);
      break;
    }
    case 7: {
      YUBSignalingControlParam param = {id, "", "{\"mute\":true}"};
      yub_signaling_control(&param, on_answer, NULL);
      break;
    }
    case 8: {
      YUBSignalingLeaveParam param = {id, NULL, false};
      yub_signaling_leave(&param, on_answer, NULL);
      break;
    }
    case 9: {
      YUBSignalingCloseParam param = {id, "done", false};
      yub_signaling_close(&param, on_answer, NULL);
      break;
    }
    case 10: {
      /* Takes no id: the call names a channel of its own, so it can follow the close in step 9. */
      YUBSignalingCallParam param = {1, "c-call", NULL, 3, "bob", "c4", NULL, false, {false, NULL, NULL, NULL, false}};
      yub_signaling_call(&param, on_answer, DETAILED);
      break;
    }
    /* An unknown step sends nothing, so no answer follows and the count does not move. */
    default:
      break;
  }
}

int signal_c_answer_count(void) {
  pthread_mutex_lock(&lock);
  const int count = answer_count;
  pthread_mutex_unlock(&lock);
  return count;
}

/* The index must be below signal_c_answer_count(). The entry is returned by value, so the caller
   can read it without the lock. */
SignalCAnswer signal_c_answer(int index) {
  pthread_mutex_lock(&lock);
  const SignalCAnswer answer = answers[index];
  pthread_mutex_unlock(&lock);
  return answer;
}

int signal_c_notice_count(void) {
  pthread_mutex_lock(&lock);
  const int count = notice_count;
  pthread_mutex_unlock(&lock);
  return count;
}
