#ifndef DEVSERVER_LINK_LOOPBACK_SERVER_H_
#define DEVSERVER_LINK_LOOPBACK_SERVER_H_

// A messaging server on 127.0.0.1 (port 0) that speaks the link protocol:
// old and new handshakes under RSA or SM2 key pairs made at start, RC4,
// AES-128 and SM4 link ciphers, frames (compressed bodies too) and pings.
// Everything is deciphered with OpenSSL's own primitives, so a shared bug in
// the client's cipher code cannot hide.
//
// One thread per connection; scripting calls may come from any thread. Its
// connections are accepted and let go by a ConnectionAcceptor
// (connection_acceptor.h): a connection's descriptor and thread go when it
// ends, a full descriptor table refuses new connections without spinning,
// and a connection whose handshake has not come within the request time-out
// is closed. A link past its handshake is never closed for being quiet: the
// client's pings keep it, and only it ends it.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/connection_acceptor.h"

namespace testing_support {

// Loads OpenSSL's default and legacy providers, which the link's ciphers (RC4
// among them) need, once per process; they are unloaded at exit.
void EnsureLinkProviders();

struct LoopbackFrame {
  uint8_t sid = 0;
  uint8_t cid = 0;
  uint16_t ser = 0;
  uint8_t tag = 0;
  uint16_t res = 200;
  uint64_t key = 0;
  std::string body;      // uncompressed
  int connection = 0;    // 1 for the first connection accepted
  bool in_handshake = false;  // rode inside the handshake
};

struct LoopbackHandshake {
  int connection = 0;
  int cid = 0;                 // 1 old, 5 new
  int asymmetric_index = 0;    // 1 RSA, 2 SM2
  int symmetric_index = 0;     // 1 RC4, 2 AES-128, 4 SM4
  int key_version = 0;
  std::string symmetric_key;
  std::string app_key;
};

// What to do with one received frame (pings and handshakes are handled
// before the script sees anything).
struct LoopbackAction {
  enum Kind { kReply, kWithhold, kDrop, kGarbage };
  Kind kind = kReply;
  uint16_t res = 200;
  bool echo_body = true;  // reply with the request's body
  std::string body;       // used when echo_body is false
  // Pause the command: 416 with this many milliseconds as the body.
  static LoopbackAction Pause(uint64_t milliseconds);
  static LoopbackAction Answer(uint16_t res, const std::string& body = std::string());
  static LoopbackAction Withhold();
  static LoopbackAction Drop();
};

class LoopbackServer {
 public:
  using Script = std::function<LoopbackAction(const LoopbackFrame& request)>;

  LoopbackServer();
  // A server of the same deployment: it starts with the key pairs `other`
  // has now (a client configured for one handshakes with both); later key
  // updates stay with the server that makes them.
  struct SameKeysAs {
    const LoopbackServer& other;
  };
  explicit LoopbackServer(SameKeysAs keys);
  ~LoopbackServer();

  // Listens at `wanted` (0: a port the system picks); 0 when that fails.
  uint16_t Start(uint16_t wanted = 0);
  uint16_t port() const { return port_; }
  // How long a connection may take to send its handshake
  // (ConnectionAcceptor::kDefaultRequestTimeout unless set).
  void SetRequestTimeout(std::chrono::milliseconds timeout) { acceptor_.SetRequestTimeout(timeout); }
  // Whether frames() and handshakes() keep what came (default true: a test
  // reads them). A server left running (the development server's program)
  // records nothing, so its memory does not grow with the frames it answered.
  void SetRecordFrames(bool record);

  // Public halves for the client (hex, lower case).
  const std::string& rsa_module() const;
  const std::string& sm2_x() const;
  const std::string& sm2_y() const;
  int key_version(int asymmetric_index) const;

  // The script answers every ordinary frame; default: echo with 200.
  void SetScript(Script script);
  // Pings (link service, command 2) go unanswered, and so does everything else.
  void SetSilent(bool silent);
  // The next handshake answer carries a new key pair (result 201) with this
  // version; the server accepts both the old and the new key afterwards.
  void PushKeyUpdateOnNextHandshake(int version);
  // An answer whose check value is wrong (the client must ignore the key).
  void PushBadKeyUpdateOnNextHandshake(int version);

  // Sends a frame on the newest connection; false when there is none.
  bool Push(const LoopbackFrame& frame);
  // Sends a frame on connection `connection` (1 for the first one accepted);
  // false when it is gone or not enciphered yet.
  bool PushTo(int connection, const LoopbackFrame& frame);
  // Closes one connection; the client sees its link lost.
  void Drop(int connection);
  // Called on the connection's own thread once it has closed, for whatever
  // reason; set before Start.
  void SetClosedHandler(std::function<void(int connection)> handler);
  // Called for each new connection, on its own thread before anything it
  // carries is read; set before Start.
  void SetOpenedHandler(std::function<void(int connection)> handler);
  // Random bytes on the newest connection. Enciphered: a plain text whose
  // length prefix announces a frame far beyond any sane size. Raw: bytes that
  // do not even form a cipher unit (a block cipher's unit length never ends).
  bool SendGarbage(size_t size, bool enciphered = false);
  // Plain frame bytes, enciphered as the link's, on the newest connection:
  // for frames the script's well-formed replies cannot express.
  bool SendPlain(const std::string& plain);
  // Bytes written on every new connection as soon as it is accepted, before
  // the client's handshake.
  void SetGreeting(const std::string& bytes);
  // Closes every connection.
  void DropAll();

  std::vector<LoopbackFrame> frames() const;
  std::vector<LoopbackHandshake> handshakes() const;
  // Connections accepted over the server's life, open or not.
  int connections() const;
  int pings() const;
  // Nanoseconds the connection threads spent on received bytes since the
  // start (deciphering, cutting and reading frames, the script, building and
  // enciphering answers), without the time they waited to read or write: the
  // server's own share of a round trip, which a benchmark of the client sets
  // apart.
  uint64_t busy_ns() const { return busy_ns_.load(); }
  // Waits (up to a generous guard) until `predicate` holds; re-checked at
  // every event of the server.
  bool WaitFor(const std::function<bool()>& predicate);
  // Wakes WaitFor callers to re-check a condition that changed elsewhere.
  void Notify();

  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  struct Connection;
  struct Keys;

 private:
  // Serves one connection, on its own thread.
  void Serve(int fd, int index);
  bool HandleHandshake(Connection& connection, const std::string& frame_bytes);
  void HandleFrame(Connection& connection, LoopbackFrame frame);
  bool SendFrame(Connection& connection, const LoopbackFrame& frame);
  // Seals and sends, or adds to the answers being gathered; send_lock held.
  bool SealAndSend(Connection& connection, const std::string& plain);
  std::shared_ptr<Connection> Newest() const;
  std::shared_ptr<Connection> Find(int connection) const;

  std::unique_ptr<Keys> keys_;
  uint16_t port_ = 0;
  std::atomic<bool> silent_{false};
  std::atomic<uint64_t> busy_ns_{0};
  mutable std::mutex lock_;
  std::condition_variable changed_;
  uint64_t events_ = 0;  // counted by Notify, under lock_
  Script script_;
  std::string greeting_;
  std::function<void(int)> closed_handler_;
  std::function<void(int)> opened_handler_;
  int pending_key_update_ = 0;
  bool pending_key_update_bad_ = false;
  // The open connections by number, and the newest one accepted.
  std::map<int, std::shared_ptr<Connection>> connections_;
  int newest_ = 0;
  int accepted_ = 0;
  bool record_frames_ = true;
  std::vector<LoopbackFrame> frames_;
  std::vector<LoopbackHandshake> handshakes_;
  int pings_ = 0;
  // Last: its threads reach everything above until they have been joined.
  ConnectionAcceptor acceptor_;
};

}  // namespace testing_support

#endif  // DEVSERVER_LINK_LOOPBACK_SERVER_H_
