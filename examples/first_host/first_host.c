/* A first host of the IM library (yub_sdk): one account in one process.
 *
 *   first_host INIT_JSON DATA_DIR APP_KEY ACCOUNT TOKEN PEER
 *
 * INIT_JSON is the text yub_devserver prints after "init json: "; DATA_DIR a
 * folder of this process alone. The host starts the library, logs ACCOUNT in,
 * sends PEER one text, waits until the server acknowledged it and until one
 * text from PEER came, then logs out and cleans up. It exits 0 when all of
 * that happened, 1 otherwise (each step that failed says so on stderr).
 *
 * The library keeps one logged-in account per process: a second account is a
 * second process. Every callback comes on one of the library's threads, so
 * what a callback learns is handed to the main thread under a lock. */
#include <stdbool.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <threads.h>
#include <time.h>

#include "yub_sdk/yub_sdk.h"

/* How long any one step of this host may take before it gives up; the peer,
 * a process of its own that may start well after this one, gets longer. */
enum { kStepSeconds = 30, kPeerSeconds = 120 };

/* What the callbacks have seen; guarded by `lock`. */
static mtx_t lock;
static cnd_t changed;
static int login_code;    /* err_code of the login's last step, 0 before it */
static int ack_code;      /* rescode of the text's acknowledgement, 0 before it */
static bool text_arrived; /* a text from the peer came */
static bool logged_out;

/* The integer after "key" in a JSON text, or `missing`. Enough for the few
 * flat numbers this host reads; a real host uses a JSON library. */
static int JsonInt(const char *json, const char *key, int missing) {
  char quoted[64];
  snprintf(quoted, sizeof(quoted), "\"%s\"", key);
  const char *at = json ? strstr(json, quoted) : NULL;
  if (!at) return missing;
  at += strlen(quoted);
  while (*at == ' ' || *at == '\t' || *at == ':') ++at;
  return (int)strtol(at, NULL, 10);
}

static void Publish(void) {
  cnd_broadcast(&changed);
  mtx_unlock(&lock);
}

/* Login progress: "login_step" 3 carries the outcome in "err_code" (200 is
 * logged in). Earlier steps report the link and may be retried. */
static void OnLogin(const char *json, const void *user_data) {
  (void)user_data;
  if (JsonInt(json, "login_step", -1) != 3) return;
  mtx_lock(&lock);
  login_code = JsonInt(json, "err_code", -1);
  Publish();
}

/* Every message this process sends is answered here exactly once:
 * {"talk_id", "msg_id", "rescode", "msg_timetag"}, rescode 200 when the
 * server took it. */
static void OnAck(const char *json, const void *user_data) {
  (void)user_data;
  printf("ack %s\n", json);
  fflush(stdout);
  mtx_lock(&lock);
  ack_code = JsonInt(json, "rescode", -1);
  Publish();
}

/* Each message that arrives, one at a time: {"rescode", "feature",
 * "content": {"from_id", "to_accid", "msg_type", "msg_body", ...}}. Messages
 * the server held while this account was away come here too at login (they
 * come in batches to yub_talk_reg_receive_msgs_cb instead, when a host
 * registers that one). */
static void OnReceive(const char *json, const char *json_ext, const void *user_data) {
  (void)json_ext;
  (void)user_data;
  printf("received %s\n", json);
  fflush(stdout);
  mtx_lock(&lock);
  text_arrived = true;
  Publish();
}

static void OnLogout(const char *json, const void *user_data) {
  (void)json;
  (void)user_data;
  mtx_lock(&lock);
  logged_out = true;
  Publish();
}

/* A code the callbacks set, read under the lock. */
static int Read(const int *code) {
  mtx_lock(&lock);
  const int value = *code;
  mtx_unlock(&lock);
  return value;
}

static bool IsLoggedIn(void) { return login_code != 0; }
static bool IsAcked(void) { return ack_code != 0; }
static bool HasText(void) { return text_arrived; }
static bool IsLoggedOut(void) { return logged_out; }

/* Waits until `done` holds (checked under the lock) or the step's time is
 * up; says which step did not finish. */
static bool WaitFor(bool (*done)(void), const char *step, int seconds) {
  struct timespec until;
  timespec_get(&until, TIME_UTC);
  until.tv_sec += seconds;
  mtx_lock(&lock);
  while (!done() && cnd_timedwait(&changed, &lock, &until) == thrd_success) {
  }
  const bool ok = done();
  mtx_unlock(&lock);
  if (!ok) fprintf(stderr, "first_host: no %s within %d s\n", step, seconds);
  return ok;
}

/* One text message: msg_type 0 is text, to_type 0 a one-to-one session.
 * client_msg_id names the message for its acknowledgement; it must be new
 * for every message (a real host makes a UUID). */
static void SendText(const char *account, const char *peer) {
  char json[512];
  snprintf(json, sizeof(json),
           "{\"msg_type\":0,\"to_type\":0,\"to_accid\":\"%s\",\"client_msg_id\":\"first-host-%s-1\","
           "\"msg_body\":\"hello %s, from %s\"}",
           peer, account, peer, account);
  yub_talk_send_msg(json, NULL, NULL, NULL);
}

/* Logs in, sends one text, waits for its answer and for the peer's text. */
static bool Talk(const char *app_key, const char *account, const char *token, const char *peer) {
  yub_client_login(app_key, account, token, NULL, OnLogin, NULL);
  if (!WaitFor(IsLoggedIn, "login result", kStepSeconds)) return false;
  if (Read(&login_code) != 200) {
    fprintf(stderr, "first_host: login refused with %d\n", Read(&login_code));
    return false;
  }
  printf("logged in as %s\n", account);
  fflush(stdout);
  SendText(account, peer);
  const bool acked = WaitFor(IsAcked, "acknowledgement", kStepSeconds) && Read(&ack_code) == 200;
  if (!acked && Read(&ack_code) != 0) fprintf(stderr, "first_host: text refused with %d\n", Read(&ack_code));
  const bool heard = WaitFor(HasText, "text from the peer", kPeerSeconds);
  return acked && heard;
}

int main(int argc, char **argv) {
  if (argc != 7) {
    fprintf(stderr, "usage: first_host INIT_JSON DATA_DIR APP_KEY ACCOUNT TOKEN PEER\n");
    return 2;
  }
  const char *init_json = argv[1], *data_dir = argv[2], *app_key = argv[3];
  const char *account = argv[4], *token = argv[5], *peer = argv[6];
  if (mtx_init(&lock, mtx_plain) != thrd_success || cnd_init(&changed) != thrd_success) return 1;

  if (!yub_client_init(data_dir, NULL, init_json)) {
    fprintf(stderr, "first_host: yub_client_init refused the init JSON\n");
    return 1;
  }
  /* Before the login: messages may arrive as soon as it succeeds. */
  yub_talk_reg_ack_cb(NULL, OnAck, NULL);
  yub_talk_reg_receive_cb(NULL, OnReceive, NULL);

  bool ok = Talk(app_key, account, token, peer);
  if (Read(&login_code) == 200) {
    yub_client_logout(kYUBLogoutAppExit, NULL, OnLogout, NULL);
    ok = WaitFor(IsLoggedOut, "logout answer", kStepSeconds) && ok;
  }
  /* After the logout: a clean-up while logged in is refused. */
  yub_client_cleanup(NULL);
  printf("%s\n", ok ? "done" : "failed");
  cnd_destroy(&changed);
  mtx_destroy(&lock);
  return ok ? 0 : 1;
}
