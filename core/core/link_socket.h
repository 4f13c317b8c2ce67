#ifndef CORE_CORE_LINK_SOCKET_H_
#define CORE_CORE_LINK_SOCKET_H_

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "base/time/time.h"
#include "core/core/handshakeprotocol/handshake_manager.h"
#include "core/core/link_frame_cutter.h"
#include "core/core/link_frame_sink.h"
#include "core/core/link_service_interface.h"
#include "extension/callback/weak_callback.h"
#include "extension/timer/timer.h"
#include "net/socket/tcp_client_socket.h"

namespace nbase {
class Encrypt_Impl;
class FrameworkThread;
class Marshallable;
class Unpack;
}  // namespace nbase

namespace base {
namespace core {

class IYubCore;
class LinkFrame;
class LinkSender;

// Intervals of the link's keep-alive and connect. Production uses the
// defaults; tests shorten them so nothing waits a production interval out.
struct LinkSocketTiming {
  base::TimeDelta receive_idle = base::TimeDelta::FromSeconds(30);
  base::TimeDelta send_idle = base::TimeDelta::FromSeconds(180);
  // Zero: the global configuration's heart-ping time-out (seconds).
  base::TimeDelta heart_ping_timeout;
  base::TimeDelta short_heart_ping_timeout = base::TimeDelta::FromSeconds(3);
  int heart_ping_max_count = 6;
  // Zero: the time-out given to Connect (seconds).
  base::TimeDelta connect_timeout;
};

struct LinkSocketOptions {
  LinkSocketTiming timing;
  // Unset: taken from the global configuration and private-server setting.
  std::optional<HandshakeSettings> handshake;
};

// A frame longer than this (header and body) is taken for a broken stream.
inline constexpr uint32_t kLinkMaxFrameLength = 16 * 1024 * 1024;

// The TCP link of one core. Socket work, ciphering, framing, timers and every
// callback run on its own "Link thread"; Connect, SendPacket, Close and
// SetClosing may be called from the core thread; socket events only post.
class LinkSocket : public net::TcpClientHandler,
                   public nbase::SupportWeakCallback,
                   public LinkFrameSink,
                   public HandshakeLink {
 public:
  LinkSocket(std::weak_ptr<IYubCore> core, uint16_t link_sid, uint16_t auth_sid,
             LinkSocketOptions options = LinkSocketOptions());
  ~LinkSocket() override;

  LinkSocket(const LinkSocket&) = delete;
  LinkSocket& operator=(const LinkSocket&) = delete;

  bool Create();
  void RegisterSwitchLinkHostCallback(std::function<void(std::shared_ptr<IYubCore>, bool)> callback);
  void RegisterCallback(ILinkSocketCallback* callback);
  void UnregisterCallback();
  ILinkSocketCallback* GetCallback() const;

  uint16_t GetLinkServiceID() const override { return link_sid_; }
  uint16_t GetAuthServiceID() const { return auth_sid_; }
  void ResetEncrypt() override;
  bool IsEncrypt() const { return encrypted_; }

  void OnLinkServiceLoad();
  void Connect(const char* host, int port, int timeout_s);
  [[nodiscard]] bool SendPacket(const LinkFrame& frame, const nbase::Marshallable& body);
  void PostSendTask(const char* data, size_t size) override;
  void PostPackedFrame(PackedFrame frame) override;
  nbase::PackBuffer TakeSpareBuffer() override;
  void GiveBackBuffer(nbase::PackBuffer buffer) override;
  void Close();
  void SetClosing();
  void SetShouldSwitchLinkHost(bool forced);
  void ASymmetricKeyVersionUpdate(const nbase::Unpack& body, int cid);
  std::string GetRandomRC4Key();
  // Sends `frame` inside an old-form handshake built from the older RSA
  // store, keyed with a fresh RC4 key of its own; the link's cipher is not
  // touched. Nothing in the library calls it.
  void SendEncryptPacket(const LinkFrame& frame, const nbase::Marshallable& body);

  // net::TcpClientHandler: socket kit's thread; post to the link thread.
  void OnClose(int code) override;
  void OnConnect(int code) override;
  void OnReceive(int code, const void* data, size_t size) override;
  void OnSend(int code) override;

 private:
  // Posts `task` to the link thread under the lock; dropped before the first
  // Connect or without a thread.
  void PostToLinkThread(std::function<void()> task);
  // Posts an event of the client socket; it runs only if its connection is
  // still the current one.
  void PostSocketEvent(std::function<void()> event);
  // Ends what the previous connection left on the link thread.
  void BeginConnection();
  // Closes the client socket; later events of it are dropped.
  void CloseSocket();
  void ConnectHelper(const std::string& host, int port, int timeout_s);
  void OnConnectTimeout();
  void ExcuteOnConnect(int code);
  void ExcuteOnClose(int code);
  void ExcuteReceive(int code, std::string& data);
  void ParseBuffer();
  // Posts one frame's wire bytes to the link thread: `frame` when given,
  // else `bytes`.
  void PostFrameBytes(std::shared_ptr<PackedFrame> frame, std::string bytes);
  // Queues the bytes of one frame for writing, enciphered unless `clear`.
  void ExcuteSend(const char* data, size_t size, bool clear);
  // Keeps a packed frame's buffer, once its bytes are out of it, for the
  // sender's next frame.
  void KeepSpareBuffer(nbase::PackBuffer buffer);
  // Gives back the room large frames needed (spare pack buffer, out buffer,
  // frame cutter), kept between frames while the link is busy.
  void ReleaseRoom();
  void SendBuffer();
  size_t OutBufferSize() const;
  void ClearOutBuffer();
  void CompactOutBuffer();
  void CloseHelper();
  // A broken stream (oversized frame, bad unit, decipher failure): close and
  // report the loss.
  void CloseOnBrokenStream(const char* why);
  void StopTimers();
  void OnSendPing();
  // Sends a ping; its answer is awaited `within` from when it left.
  void SendPingThenAwait(base::TimeDelta within);
  void OnShortHeartPingTimeout();
  void OnHeartPingTimeout();
  void ReportDisConnected(NetErrorCode code);
  base::TimeDelta HeartPingTimeout() const;

  const std::weak_ptr<IYubCore> core_;
  const uint16_t link_sid_;
  const uint16_t auth_sid_;
  const LinkSocketOptions options_;
  std::function<void(std::shared_ptr<IYubCore>, bool)> should_switch_link_host_;
  std::atomic<ILinkSocketCallback*> callback_{nullptr};
  std::unique_ptr<LinkSender> sender_;
  // Keyed only by SendEncryptPacket.
  std::shared_ptr<nbase::Encrypt_Impl> decrypt_rc4_;
  std::shared_ptr<nbase::Encrypt_Impl> encrypt_rc4_;

  // Link flags: written on the link thread and the core thread, read on both.
  std::atomic<bool> encrypted_{false};
  std::atomic<bool> closing_{false};
  std::atomic<bool> connected_{false};
  // Counts the client socket's closes: an event carries the number it had
  // when the socket kit delivered it.
  std::atomic<uint64_t> connection_{0};

  // Guards the link thread pointer, posting, and the send decision below.
  std::recursive_mutex lock_;
  // Started with the socket and stopped by its destructor.
  std::unique_ptr<nbase::FrameworkThread> link_thread_;
  // Set by the first Connect. Until then the link runs nothing: posts are
  // dropped and sends refused, as with no link at all.
  bool started_ = false;
  // Set when this connection's handshake was handed to the sender; decided
  // under lock_ on the sending thread, so only one frame can become it.
  bool handshake_sent_ = false;
  // The next posted bytes are the handshake and go out in the clear.
  bool next_post_clear_ = false;

  // Link thread only.
  net::TcpClientSocket socket_;
  LinkFrameCutter in_buffer_{kLinkMaxFrameLength};
  // Bytes waiting to be written start at out_offset_; the written front is
  // dropped when the buffer empties or the dead part outgrows the live one.
  std::string out_buffer_;
  size_t out_offset_ = 0;
  nbase::OneShotTimer connect_timer_;
  nbase::OneShotTimer receive_idle_timer_;
  nbase::OneShotTimer send_idle_timer_;
  nbase::OneShotTimer heart_ping_timer_;
  int heart_ping_count_ = 0;
  // Reads so far (link thread): a ping that left after one more came needs
  // no answer counted.
  uint64_t receives_ = 0;
  bool flush_posted_ = false;
  std::string host_;
  uint16_t port_ = 0;

  std::shared_ptr<HandshakeManager> handshake_manager_;

  // The buffer of a frame already sealed, handed to the sender for its next
  // one: the sending thread takes it, the link thread gives it back.
  std::mutex spare_lock_;
  nbase::PackBuffer spare_;
};

}  // namespace core
}  // namespace base

#endif  // CORE_CORE_LINK_SOCKET_H_
