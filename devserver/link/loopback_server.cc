/*
 * Runs the server end of an enciphered link over loopback TCP. The acceptor calls Serve for each
 * connection; it gathers clear bytes until one handshake frame is complete, takes the client's
 * symmetric key from it and from then on deciphers, cuts and parses frames. HandleFrame records
 * each frame other than a ping and lets the script choose the reply. Two kinds of lock divide the
 * state: lock_ guards the tables and records, and a connection's send_lock guards its cipher,
 * batch and descriptor. Events are counted by Notify, which wakes WaitFor.
 */
#include "devserver/link/loopback_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/kdf.h>
#include <openssl/obj_mac.h>
#include <openssl/params.h>
#include <openssl/provider.h>
#include <openssl/rand.h>
#include <openssl/rsa.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "support/loopback_listener.h"
#include "devserver/dev_log.h"
#include "devserver/link/loopback_wire.h"

namespace testing_support {
namespace {

constexpr uint8_t kLinkSid = 1;
constexpr uint8_t kPingCid = 2;
// 16777216 bytes. A four-byte length prefix can announce up to 2^28 - 1, so lengths need this
// check before memory is set aside for them.
constexpr size_t kMaxFrame = 16 * 1024 * 1024;

using Reader = WireReader;
using Bag = WireBag;

// Cuts one frame (prefix included) off the front of `buffer`; false when it
// is not complete yet. Throws for a length beyond the sane cap.
bool CutFrame(std::string* buffer, std::string* frame) {
  // The prefix holds seven bits per byte, lowest first, in at most four bytes. Bytes 0x96 0x01
  // give 22 + (1 << 7) = 150, so n is 2 and the frame takes 152 bytes.
  if (buffer->empty())
    return false;
  uint32_t length = 0;
  size_t n = 0;
  for (; n < 4 && n < buffer->size(); ++n) {
    const uint8_t b = static_cast<uint8_t>((*buffer)[n]);
    length |= static_cast<uint32_t>(b & 0x7f) << (7 * n);
    if (!(b & 0x80)) {
      ++n;
      break;
    }
    // The fourth byte ends the prefix even with its high bit set; that bit is masked out of the
    // length.
    if (n == 3) {
      ++n;
      break;
    }
  }
  // The bytes ran out inside the prefix, so the length is not known yet. The buffer is left as it
  // is for the next read.
  if (n == buffer->size() && (static_cast<uint8_t>((*buffer)[n - 1]) & 0x80) && n < 4)
    return false;
  if (length > kMaxFrame)
    throw std::runtime_error("frame too long");
  if (buffer->size() < n + length)
    return false;
  frame->assign(*buffer, 0, n + length);
  buffer->erase(0, n + length);
  return true;
}

// Expects exactly one frame as cut by CutFrame, so the length is skipped without being checked
// again. Bits of tag say what follows the fixed header: 0x02 a result, 0x04 a key, and 0x01 that
// the body is compressed.
LoopbackFrame ParseFrame(const std::string& bytes) {
  Reader r(bytes);
  for (int i = 0; i < 4; ++i)
    if (!(r.U8() & 0x80))
      break;
  LoopbackFrame frame;
  frame.sid = r.U8();
  frame.cid = r.U8();
  frame.ser = r.U16();
  frame.tag = r.U8();
  if (frame.tag & 0x02)
    frame.res = r.U16();
  if (frame.tag & 0x04)
    frame.key = r.U64();
  std::string body = r.Rest();
  if (frame.tag & 0x01) {
    Reader b(body);
    uLongf size = b.U32();
    // The size is announced by the sender, so it is checked before a string of that size is made.
    if (size > kMaxFrame)
      throw std::runtime_error("compressed body too long");
    std::string plain(size, '\0');
    const std::string packed = b.Rest();
    if (uncompress(reinterpret_cast<Bytef*>(&plain[0]), &size,
                   reinterpret_cast<const Bytef*>(packed.data()), packed.size()) != Z_OK)
      throw std::runtime_error("bad compressed body");
    // uncompress sets size to the bytes it really wrote, which may be fewer than announced.
    plain.resize(size);
    body = plain;
    // The body is plain from here on; with the bit left set, building a frame from this one would
    // announce compression for plain bytes.
    frame.tag &= static_cast<uint8_t>(~0x01);
  }
  frame.body = body;
  return frame;
}

// The inverse of ParseFrame, except that it does not compress: tag must not have 0x01 set. The
// length counts everything behind the prefix, so a frame with a result and an empty body has 1 + 1
// + 2 + 1 + 2 = 7.
std::string BuildFrame(const LoopbackFrame& frame) {
  std::string rest;
  rest.push_back(char(frame.sid));
  rest.push_back(char(frame.cid));
  PutU16(&rest, frame.ser);
  rest.push_back(char(frame.tag));
  if (frame.tag & 0x02)
    PutU16(&rest, frame.res);
  if (frame.tag & 0x04)
    PutU64(&rest, frame.key);
  rest += frame.body;
  std::string out;
  PutVarint(&out, static_cast<uint32_t>(rest.size()));
  return out + rest;
}

// BN_bn2hex writes capitals and drops leading zero bytes, so the text is lowered and padded on the
// left. A 32-byte coordinate starting with one zero byte comes out as 62 digits and is filled up
// to 64.
std::string Hex(const BIGNUM* bn, size_t width) {
  char* text = BN_bn2hex(bn);
  std::string out(text);
  OPENSSL_free(text);
  for (char& c : out)
    c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  while (out.size() < width)
    out.insert(out.begin(), '0');
  return out;
}

}  // namespace

void EnsureLinkProviders() {
  // Unloaded again at exit, so a process that only runs the server leaks
  // nothing of them.
  struct Providers {
    // Loading a provider explicitly turns off OpenSSL's automatic loading of the default one, so
    // both are named here. RC4 comes from the legacy provider.
    OSSL_PROVIDER* base = OSSL_PROVIDER_load(nullptr, "default");
    OSSL_PROVIDER* legacy = OSSL_PROVIDER_load(nullptr, "legacy");
    ~Providers() {
      if (legacy)
        OSSL_PROVIDER_unload(legacy);
      if (base)
        OSSL_PROVIDER_unload(base);
    }
  };
  // A function-local static is built once even when several threads arrive together, so every
  // caller may simply call this first.
  static Providers providers;
  (void)providers;
}

namespace {

// ---- asymmetric -----------------------------------------------------------

struct RsaPair {
  EVP_PKEY* pkey = nullptr;
  std::string module;
  ~RsaPair() { EVP_PKEY_free(pkey); }
};

// The 1024 bits are tied to two other numbers: the modulus is 1024 / 4 = 256 hex digits, and
// RsaDecrypt works in blocks of 1024 / 8 = 128 bytes.
std::unique_ptr<RsaPair> MakeRsa() {
  auto pair = std::make_unique<RsaPair>();
  pair->pkey = EVP_PKEY_Q_keygen(nullptr, nullptr, "RSA", static_cast<size_t>(1024));
  BIGNUM* n = nullptr;
  EVP_PKEY_get_bn_param(pair->pkey, OSSL_PKEY_PARAM_RSA_N, &n);
  pair->module = Hex(n, 256);
  BN_free(n);
  return pair;
}

// A long text arrives as several blocks, since PKCS#1 padding leaves at most 128 - 11 = 117 bytes
// in each: 200 plain bytes take two blocks, 256 bytes in all. After a failed block *plain may hold
// the earlier ones, so it is of use just when the result is true.
bool RsaDecrypt(const RsaPair& pair, const std::string& cipher, std::string* plain) {
  const size_t block = 128;
  if (cipher.empty() || cipher.size() % block != 0)
    return false;
  EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_from_pkey(nullptr, pair.pkey, nullptr);
  bool ok = ctx && EVP_PKEY_decrypt_init(ctx) == 1 &&
            EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_PKCS1_PADDING) == 1;
  for (size_t at = 0; ok && at < cipher.size(); at += block) {
    unsigned char out[256];
    size_t out_size = sizeof(out);
    ok = EVP_PKEY_decrypt(ctx, out, &out_size, reinterpret_cast<const unsigned char*>(cipher.data() + at),
                          block) == 1;
    if (ok)
      plain->append(reinterpret_cast<char*>(out), out_size);
  }
  EVP_PKEY_CTX_free(ctx);
  return ok;
}

// Private number d with the public point's coordinates as hex text. Owns group and d, so it must
// not be copied either.
struct Sm2Pair {
  EC_GROUP* group = nullptr;
  BIGNUM* d = nullptr;
  std::string x, y;
  ~Sm2Pair() {
    BN_free(d);
    EC_GROUP_free(group);
  }
};

std::unique_ptr<Sm2Pair> MakeSm2() {
  auto pair = std::make_unique<Sm2Pair>();
  pair->group = EC_GROUP_new_by_curve_name(NID_sm2);
  pair->d = BN_new();
  // Gives d between 1 and order - 2, the range SM2 asks for: BN_rand_range draws from 0 to limit -
  // 1, which is order - 3, and the added 1 shifts that up. The order is duplicated because the
  // group keeps ownership of its own.
  BIGNUM* limit = BN_dup(EC_GROUP_get0_order(pair->group));
  BN_sub_word(limit, 2);
  BN_rand_range(pair->d, limit);
  BN_add_word(pair->d, 1);
  BN_free(limit);
  EC_POINT* p = EC_POINT_new(pair->group);
  // With the scalar in this position the curve's generator is multiplied, which gives the public
  // point.
  EC_POINT_mul(pair->group, p, pair->d, nullptr, nullptr, nullptr);
  BIGNUM* x = BN_new();
  BIGNUM* y = BN_new();
  EC_POINT_get_affine_coordinates(pair->group, p, x, y, nullptr);
  pair->x = Hex(x, 64);
  pair->y = Hex(y, 64);
  BN_free(x);
  BN_free(y);
  EC_POINT_free(p);
  return pair;
}

std::string Sm3(const std::string& data) {
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  EVP_MD* md = EVP_MD_fetch(nullptr, "SM3", nullptr);
  EVP_Digest(data.data(), data.size(), out, &size, md, nullptr);
  EVP_MD_free(md);
  return std::string(reinterpret_cast<char*>(out), size);
}

// Stretches the shared point z into `length` bytes of key stream. The digest name sits in a char
// array because OSSL_PARAM takes a non-const pointer.
bool X963Kdf(const std::string& z, size_t length, std::string* out) {
  EVP_KDF* kdf = EVP_KDF_fetch(nullptr, "X963KDF", nullptr);
  EVP_KDF_CTX* ctx = kdf ? EVP_KDF_CTX_new(kdf) : nullptr;
  char digest[] = "SM3";
  OSSL_PARAM params[] = {
      OSSL_PARAM_construct_utf8_string(OSSL_KDF_PARAM_DIGEST, digest, 0),
      OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_KEY, const_cast<char*>(z.data()), z.size()),
      OSSL_PARAM_construct_end(),
  };
  out->assign(length, '\0');
  const bool ok = ctx && EVP_KDF_derive(ctx, reinterpret_cast<unsigned char*>(&(*out)[0]), length, params) == 1;
  EVP_KDF_CTX_free(ctx);
  EVP_KDF_free(kdf);
  return ok;
}

// The cipher text is a 65-byte point, then the masked text, then a 32-byte hash, so 98 bytes is
// the least with any text in it. Of 100 bytes, the text is the three from offset 65 and the hash
// starts at 68.
bool Sm2Decrypt(const Sm2Pair& pair, const std::string& cipher, std::string* plain) {
  if (cipher.size() < 65 + 32 + 1)
    return false;
  EC_POINT* c1 = EC_POINT_new(pair.group);
  EC_POINT* shared = EC_POINT_new(pair.group);
  BIGNUM* x2 = BN_new();
  BIGNUM* y2 = BN_new();
  bool ok = EC_POINT_oct2point(pair.group, c1, reinterpret_cast<const unsigned char*>(cipher.data()), 65,
                               nullptr) == 1 &&
            EC_POINT_mul(pair.group, shared, nullptr, c1, pair.d, nullptr) == 1 &&
            EC_POINT_get_affine_coordinates(pair.group, shared, x2, y2, nullptr) == 1;
  if (ok) {
    unsigned char xb[32], yb[32];
    // Padded to 32 bytes because the key derivation and the hash both run over fixed-width
    // coordinates; a dropped leading zero would change both results.
    BN_bn2binpad(x2, xb, 32);
    BN_bn2binpad(y2, yb, 32);
    const std::string xs(reinterpret_cast<char*>(xb), 32), ys(reinterpret_cast<char*>(yb), 32);
    const std::string c2 = cipher.substr(65, cipher.size() - 65 - 32);
    const std::string c3 = cipher.substr(cipher.size() - 32);
    std::string t;
    ok = X963Kdf(xs + ys, c2.size(), &t);
    if (ok) {
      std::string m(c2.size(), '\0');
      for (size_t i = 0; i < c2.size(); ++i)
        m[i] = static_cast<char>(c2[i] ^ t[i]);
      // The hash covers the recovered text between the two coordinates, so a wrong key or altered
      // bytes show up here, and *plain is not touched unless it matches.
      ok = Sm3(xs + m + ys) == c3;
      if (ok)
        *plain = m;
    }
  }
  BN_free(x2);
  BN_free(y2);
  EC_POINT_free(c1);
  EC_POINT_free(shared);
  return ok;
}

// ---- symmetric ------------------------------------------------------------

class LinkCipher {
 public:
  LinkCipher(int index, const std::string& key) : index_(index), key_(key) {
    // Must come before the fetch, which finds RC4 through the legacy provider.
    EnsureLinkProviders();
    const char* name = index == 1 ? "RC4" : index == 2 ? "AES-128-ECB" : "SM4-ECB";
    cipher_ = EVP_CIPHER_fetch(nullptr, name, nullptr);
    if (!cipher_)
      throw std::runtime_error(std::string("cipher unavailable: ") + name);
    // Seal and Open use these two for RC4 alone, where the position in the stream must last from
    // call to call.
    enc_ = Make(key, 1);
    dec_ = Make(key, 0);
  }
  ~LinkCipher() {
    EVP_CIPHER_CTX_free(enc_);
    EVP_CIPHER_CTX_free(dec_);
    EVP_CIPHER_free(cipher_);
  }

  // Bytes to write for one plain frame.
  std::string Seal(const std::string& plain) {
    std::string out;
    if (index_ == 1)
      return Update(enc_, plain);
    // ECB keeps no state between units: one fresh context per unit.
    EVP_CIPHER_CTX* ctx = Make(key_, 1);
    // Padding fills up to the next multiple of 16 and adds a full block when the size already is
    // one: 20 plain bytes become 32, and so do 16. The length written in front is that of the
    // sealed bytes.
    std::string sealed = Update(ctx, plain);
    sealed += Final(ctx);  // after the update: operands of + have no order
    EVP_CIPHER_CTX_free(ctx);
    PutVarint(&out, static_cast<uint32_t>(sealed.size()));
    return out + sealed;
  }

  // Feeds received bytes; appends the plain bytes of every complete unit.
  // Throws on malformed input.
  void Open(const char* data, size_t size, std::string* plain) {
    if (index_ == 1) {
      *plain += Update(dec_, std::string(data, size));
      return;
    }
    // Units need not line up with reads, so a part of one waits in held_ until the rest arrives.
    held_.append(data, size);
    for (;;) {
      Reader r(held_);
      uint32_t length = 0;
      try {
        length = r.Varint();
      } catch (const std::runtime_error&) {
        // Too few bytes for the length usually means that more must be read, and this is also how
        // the loop ends once held_ is empty. A 32-bit varint needs at most five bytes, though, so
        // with five held the prefix itself is bad.
        if (held_.size() >= 5)
          throw;
        return;
      }
      // Padding makes every unit at least one block of 16 bytes, so an empty or uneven one can't
      // be deciphered.
      if (length > kMaxFrame || length % 16 != 0 || length == 0)
        throw std::runtime_error("bad cipher unit");
      if (held_.size() < r.at + length)
        return;
      const std::string unit = held_.substr(r.at, length);
      held_.erase(0, r.at + length);
      EVP_CIPHER_CTX* ctx = Make(key_, 0);
      std::string out = Update(ctx, unit);
      int final_size = 0;
      unsigned char tail[32];
      // When deciphering, OpenSSL holds back the last block until the padding can be checked. For
      // the 32-byte unit of a 20-byte text, Update yields 16 bytes and this call the other 4.
      const bool padded = EVP_CipherFinal_ex(ctx, tail, &final_size) == 1;
      EVP_CIPHER_CTX_free(ctx);
      if (!padded)
        throw std::runtime_error("bad padding");
      out.append(reinterpret_cast<char*>(tail), final_size);
      *plain += out;
    }
  }

 private:
  EVP_CIPHER_CTX* Make(const std::string& key, int enc) {
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    // Set up in two steps because the key length must be fixed before the key is read, and RC4
    // takes keys of various lengths. The first call chooses the cipher, the second supplies the
    // key.
    EVP_CipherInit_ex2(ctx, cipher_, nullptr, nullptr, enc, nullptr);
    EVP_CIPHER_CTX_set_key_length(ctx, static_cast<int>(key.size()));
    EVP_CipherInit_ex2(ctx, nullptr, reinterpret_cast<const unsigned char*>(key.data()), nullptr, enc, nullptr);
    return ctx;
  }
  static std::string Update(EVP_CIPHER_CTX* ctx, const std::string& in) {
    // A block cipher can give out up to one block more than it was fed, hence the spare room; the
    // string is then cut to what was written.
    std::string out(in.size() + 32, '\0');
    int n = 0;
    EVP_CipherUpdate(ctx, reinterpret_cast<unsigned char*>(&out[0]), &n,
                     reinterpret_cast<const unsigned char*>(in.data()), static_cast<int>(in.size()));
    out.resize(static_cast<size_t>(n));
    return out;
  }
  static std::string Final(EVP_CIPHER_CTX* ctx) {
    unsigned char tail[32];
    int n = 0;
    EVP_CipherFinal_ex(ctx, tail, &n);
    return std::string(reinterpret_cast<char*>(tail), static_cast<size_t>(n));
  }

  int index_;
  std::string key_;
  EVP_CIPHER* cipher_ = nullptr;
  EVP_CIPHER_CTX* enc_ = nullptr;
  EVP_CIPHER_CTX* dec_ = nullptr;
  std::string held_;
};

}  // namespace

// A pair is never changed once made, so servers of one deployment share them.
struct LoopbackServer::Keys {
  std::map<int, std::shared_ptr<const RsaPair>> rsa;  // by version
  std::map<int, std::shared_ptr<const Sm2Pair>> sm2;
};

// Shared between its own thread and threads that push. A sender may still hold it after Serve has
// taken it out of the table; fd is then -1.
struct LoopbackServer::Connection {
  // -1 once the connection ended (under send_lock): its number may belong to
  // another connection by then.
  int fd = -1;
  int index = 0;
  std::mutex send_lock;
  std::unique_ptr<LinkCipher> cipher;  // set once by the connection thread
  std::atomic<bool> enciphered{false};
  // While the connection thread answers the frames of one read, its replies
  // gather here and leave in one write (under send_lock).
  bool batching = false;
  std::string batch;
  std::thread::id thread_id;
};

// Carries the number of milliseconds as the body of result 416. Like Answer it clears echo_body,
// or HandleFrame would send the request's body back instead.
LoopbackAction LoopbackAction::Pause(uint64_t milliseconds) {
  LoopbackAction action;
  action.res = 416;
  action.echo_body = false;
  PutU64(&action.body, milliseconds);
  return action;
}
LoopbackAction LoopbackAction::Answer(uint16_t res, const std::string& body) {
  LoopbackAction action;
  action.res = res;
  action.echo_body = false;
  action.body = body;
  return action;
}
LoopbackAction LoopbackAction::Withhold() {
  LoopbackAction action;
  action.kind = kWithhold;
  return action;
}
LoopbackAction LoopbackAction::Drop() {
  LoopbackAction action;
  action.kind = kDrop;
  return action;
}

LoopbackServer::LoopbackServer() : keys_(new Keys()) {
  EnsureLinkProviders();
  keys_->rsa[0] = MakeRsa();
  keys_->sm2[0] = MakeSm2();
}

LoopbackServer::LoopbackServer(SameKeysAs keys) : keys_(new Keys()) {
  EnsureLinkProviders();
  // Copies the maps but shares the pairs. Key updates made later by one server are not seen by the
  // other.
  std::lock_guard<std::mutex> guard(keys.other.lock_);
  *keys_ = *keys.other.keys_;
}

LoopbackServer::~LoopbackServer() {
  // Connection threads run Serve on this object, so the acceptor is stopped before the members are
  // destroyed.
  acceptor_.Stop();
}

uint16_t LoopbackServer::Start(uint16_t wanted) {
  const int fd = ListenLoopbackAt(64, wanted, &port_);
  // A return of 0 means failure; port_ is put back to 0 as well, since the listening step may
  // already have filled it in.
  if (fd < 0 || !acceptor_.Start(fd, [this](int connection_fd, int index) { Serve(connection_fd, index); }))
    return port_ = 0;
  return port_;
}

// Updates are stored for versions above 0 alone, so the first entry stays the pair made by the
// constructor, and the returned references are not affected by later updates.
const std::string& LoopbackServer::rsa_module() const { return keys_->rsa.begin()->second->module; }
const std::string& LoopbackServer::sm2_x() const { return keys_->sm2.begin()->second->x; }
const std::string& LoopbackServer::sm2_y() const { return keys_->sm2.begin()->second->y; }
int LoopbackServer::key_version(int asymmetric_index) const {
  std::lock_guard<std::mutex> guard(lock_);
  // The highest version held: after updates to 3 and 5 this gives 5.
  return asymmetric_index == 1 ? keys_->rsa.rbegin()->first : keys_->sm2.rbegin()->first;
}

void LoopbackServer::SetScript(Script script) {
  std::lock_guard<std::mutex> guard(lock_);
  script_ = std::move(script);
}

void LoopbackServer::SetSilent(bool silent) { silent_ = silent; }

// Version must be above 0, since 0 stands for nothing pending. One handshake uses it up, and a
// second call before that replaces the first.
void LoopbackServer::PushKeyUpdateOnNextHandshake(int version) {
  std::lock_guard<std::mutex> guard(lock_);
  pending_key_update_ = version;
  pending_key_update_bad_ = false;
}

// The client gets a new key with a wrong checksum, and the server does not keep that key, so a
// handshake under this version is refused unless the version was already known.
void LoopbackServer::PushBadKeyUpdateOnNextHandshake(int version) {
  std::lock_guard<std::mutex> guard(lock_);
  pending_key_update_ = version;
  pending_key_update_bad_ = true;
}

std::vector<LoopbackFrame> LoopbackServer::frames() const {
  std::lock_guard<std::mutex> guard(lock_);
  return frames_;
}
std::vector<LoopbackHandshake> LoopbackServer::handshakes() const {
  std::lock_guard<std::mutex> guard(lock_);
  return handshakes_;
}
int LoopbackServer::connections() const {
  std::lock_guard<std::mutex> guard(lock_);
  return accepted_;
}

void LoopbackServer::SetRecordFrames(bool record) {
  std::lock_guard<std::mutex> guard(lock_);
  record_frames_ = record;
  if (!record) {
    // Swapping with an empty vector gives the memory back; clear() would keep the capacity.
    std::vector<LoopbackFrame>().swap(frames_);
    std::vector<LoopbackHandshake>().swap(handshakes_);
  }
}
int LoopbackServer::pings() const {
  std::lock_guard<std::mutex> guard(lock_);
  return pings_;
}

bool LoopbackServer::WaitFor(const std::function<bool()>& predicate) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  std::unique_lock<std::mutex> guard(lock_);
  for (;;) {
    // The predicate runs unlocked (it reads the server); an event while it
    // runs is seen by the count, or its notice would be missed and the wait
    // would last until the next event or the deadline.
    const uint64_t seen = events_;
    guard.unlock();
    const bool done = predicate();
    guard.lock();
    if (done)
      return true;
    if (events_ != seen)
      continue;
    // On a timeout without any new event the predicate gets one last try, so a condition that
    // became true without a notice still counts.
    if (changed_.wait_until(guard, deadline) == std::cv_status::timeout && events_ == seen) {
      guard.unlock();
      return predicate();
    }
  }
}

// Takes lock_, so it must not be called with it held. The count is raised under the lock, which
// means WaitFor either sees it or is already waiting when the notice comes.
void LoopbackServer::Notify() {
  {
    std::lock_guard<std::mutex> guard(lock_);
    ++events_;
  }
  changed_.notify_all();
}

// Null once the connection opened last has ended, even while older ones are still open.
std::shared_ptr<LoopbackServer::Connection> LoopbackServer::Newest() const {
  std::lock_guard<std::mutex> guard(lock_);
  auto found = connections_.find(newest_);
  return found == connections_.end() ? nullptr : found->second;
}

std::shared_ptr<LoopbackServer::Connection> LoopbackServer::Find(int connection) const {
  std::lock_guard<std::mutex> guard(lock_);
  auto found = connections_.find(connection);
  return found == connections_.end() ? nullptr : found->second;
}

bool LoopbackServer::Push(const LoopbackFrame& frame) {
  std::shared_ptr<Connection> connection = Newest();
  return connection && SendFrame(*connection, frame);
}

// False when the connection is gone or has not finished its handshake. True can also mean that the
// frame was put in the batch and not written yet.
bool LoopbackServer::PushTo(int index, const LoopbackFrame& frame) {
  std::shared_ptr<Connection> connection = Find(index);
  return connection && SendFrame(*connection, frame);
}

void LoopbackServer::Drop(int index) {
  std::shared_ptr<Connection> connection = Find(index);
  if (!connection)
    return;
  std::lock_guard<std::mutex> guard(connection->send_lock);
  if (connection->fd < 0)
    return;
  // What was answered before goes first when the connection drops itself.
  if (connection->batching && std::this_thread::get_id() == connection->thread_id) {
    SendAll(connection->fd, connection->batch);
    connection->batch.clear();
  }
  // Shut down but not closed: recv in Serve then returns, and that thread does the cleaning up.
  // The descriptor is the acceptor's to close.
  shutdown(connection->fd, SHUT_RDWR);
}

void LoopbackServer::SetClosedHandler(std::function<void(int connection)> handler) {
  std::lock_guard<std::mutex> guard(lock_);
  closed_handler_ = std::move(handler);
}

void LoopbackServer::SetOpenedHandler(std::function<void(int connection)> handler) {
  std::lock_guard<std::mutex> guard(lock_);
  opened_handler_ = std::move(handler);
}

bool LoopbackServer::SendGarbage(size_t size, bool enciphered) {
  std::shared_ptr<Connection> connection = Newest();
  // At least 8 bytes, because up to the first six are overwritten below.
  if (!connection || size < 8)
    return false;
  std::string junk(size, '\0');
  RAND_bytes(reinterpret_cast<unsigned char*>(&junk[0]), static_cast<int>(size));
  std::lock_guard<std::mutex> guard(connection->send_lock);
  if (enciphered) {
    if (!connection->enciphered)
      return false;
    // The client deciphers this correctly and then finds a frame length far beyond its data, so
    // the fault lies in the framing and not in the cipher.
    junk.replace(0, 4, "\xff\xff\xff\x7f");  // 2^28 - 1 bytes announced
    return SendAll(connection->fd, connection->cipher->Seal(junk));
  }
  // Sets the continuation bit on six bytes in a row, so a length prefix read from them doesn't end
  // where it should.
  for (size_t i = 0; i < 6; ++i)
    junk[i] = static_cast<char>(junk[i] | 0x80);
  return SendAll(connection->fd, junk);
}

bool LoopbackServer::SendPlain(const std::string& plain) {
  std::shared_ptr<Connection> connection = Newest();
  if (!connection)
    return false;
  std::lock_guard<std::mutex> guard(connection->send_lock);
  return connection->enciphered && SealAndSend(*connection, plain);
}

void LoopbackServer::SetGreeting(const std::string& bytes) {
  std::lock_guard<std::mutex> guard(lock_);
  greeting_ = bytes;
}

void LoopbackServer::DropAll() { acceptor_.ShutDownAll(); }

bool LoopbackServer::SendFrame(Connection& connection, const LoopbackFrame& frame) {
  const std::string plain = BuildFrame(frame);
  std::lock_guard<std::mutex> guard(connection.send_lock);
  // Tested under send_lock because the handshake sets the cipher and this flag under the same
  // lock; before that there is nothing to seal with.
  return connection.enciphered && SealAndSend(connection, plain);
}

bool LoopbackServer::SealAndSend(Connection& connection, const std::string& plain) {
  // The cipher is a stream: bytes must leave in the order they were sealed.
  // While the connection thread gathers its answers, a push from another
  // thread joins those already sealed instead of overtaking them (it would
  // reach the client ahead of bytes sealed before it, and the client's stream
  // would break).
  const bool own_thread = std::this_thread::get_id() == connection.thread_id;
  // Needs send_lock held by the caller. With an empty batch nothing sealed is waiting, so another
  // thread's push may be written directly.
  if (connection.batching && (own_thread || !connection.batch.empty())) {
    connection.batch += connection.cipher->Seal(plain);
    return true;
  }
  return SendAll(connection.fd, connection.cipher->Seal(plain));
}

void LoopbackServer::Serve(int fd, int index) {
  auto connection = std::make_shared<Connection>();
  connection->fd = fd;
  connection->index = index;
  connection->thread_id = std::this_thread::get_id();
  std::function<void(int)> opened;
  {
    std::lock_guard<std::mutex> guard(lock_);
    // Sent before the connection enters the table, so no push can get ahead of the greeting.
    if (!greeting_.empty())
      SendAll(fd, greeting_);
    connections_[index] = connection;
    newest_ = index;
    ++accepted_;
    // Copied under the lock and called without it, so the handler can use methods that take lock_.
    opened = opened_handler_;
  }
  // Before anything the connection carries is read, so its opening is told
  // first.
  if (opened)
    opened(index);
  Notify();
  // Holds bytes up to the end of the handshake frame; `plain` holds deciphered bytes not yet cut
  // into frames. Both last across reads, since a frame may be split over several.
  std::string clear;
  std::string plain;
  char buffer[64 * 1024];
  try {
    for (;;) {
      const ssize_t n = recv(connection->fd, buffer, sizeof(buffer), 0);
      if (n <= 0)
        break;
      const auto busy_from = std::chrono::steady_clock::now();
      size_t used = 0;
      if (!connection->enciphered) {
        clear.append(buffer, static_cast<size_t>(n));
        std::string frame;
        if (!CutFrame(&clear, &frame))
          continue;
        if (!HandleHandshake(*connection, frame))
          break;
        // The link is established: from now on the client's pings keep it.
        acceptor_.RequestDone(index);
        // Bytes behind the handshake are already enciphered.
        connection->cipher->Open(clear.data(), clear.size(), &plain);
        clear.clear();
        // Marks this read as consumed: its tail went through the cipher by way of `clear`, and
        // deciphering it again would put the RC4 stream out of step.
        used = static_cast<size_t>(n);
      }
      if (used == 0)
        connection->cipher->Open(buffer, static_cast<size_t>(n), &plain);
      std::string frame;
      {
        std::lock_guard<std::mutex> guard(connection->send_lock);
        connection->batching = true;
      }
      while (CutFrame(&plain, &frame)) {
        LoopbackFrame parsed = ParseFrame(frame);
        parsed.connection = connection->index;
        HandleFrame(*connection, std::move(parsed));
      }
      busy_ns_ += static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                            std::chrono::steady_clock::now() - busy_from)
                                            .count());
      std::string out;
      {
        std::lock_guard<std::mutex> guard(connection->send_lock);
        // Batching ends and the batch is written under one hold of the lock, so a push from
        // another thread can't get between the two and overtake sealed bytes.
        connection->batching = false;
        out.swap(connection->batch);
        if (!out.empty())
          SendAll(connection->fd, out);
      }
    }
  } catch (const std::exception& e) {
    // Malformed input from the client: the connection goes.
    if (getenv("LOOPBACK_SERVER_TRACE"))
      fprintf(stderr, "%s loopback server: connection %d closed: %s\n", DevLogTime().c_str(), connection->index,
              e.what());
  }
  {
    // Out of the table, then unusable: the acceptor closes the descriptor
    // once this returns, and its number may go to the next connection.
    std::lock_guard<std::mutex> guard(lock_);
    connections_.erase(index);
  }
  {
    std::lock_guard<std::mutex> guard(connection->send_lock);
    shutdown(connection->fd, SHUT_RDWR);
    connection->fd = -1;
  }
  std::function<void(int)> closed;
  {
    std::lock_guard<std::mutex> guard(lock_);
    closed = closed_handler_;
  }
  // Called after the connection has left the table, so a push to this index from the handler
  // returns false. The notice comes last, so a waiting predicate sees what the handler did.
  if (closed)
    closed(connection->index);
  Notify();
}

// The frame has a clear part naming the keys and a part enciphered with the server's public key,
// which holds the symmetric key and the client's first frame. False makes Serve end the connection
// without an answer.
bool LoopbackServer::HandleHandshake(Connection& connection, const std::string& frame_bytes) {
  const LoopbackFrame outer = ParseFrame(frame_bytes);
  if (outer.sid != kLinkSid || (outer.cid != 1 && outer.cid != 5))
    return false;
  LoopbackHandshake handshake;
  handshake.connection = connection.index;
  handshake.cid = outer.cid;
  Reader body(outer.body);
  if (outer.cid == 1) {
    // This older form of body has no fields for the algorithms, so RSA and RC4 are fixed and just
    // the key version is read.
    handshake.asymmetric_index = 1;
    handshake.symmetric_index = 1;
    handshake.key_version = static_cast<int>(body.U32());
  } else {
    Bag bag = ReadBag(body);
    // A tag missing from the bag reads as empty text and becomes 0; an asymmetric index of 0
    // matches neither branch below, so the handshake is refused.
    handshake.key_version = atoi(bag[2].c_str());
    handshake.asymmetric_index = atoi(bag[3].c_str());
    handshake.symmetric_index = atoi(bag[4].c_str());
    handshake.app_key = bag[8];
  }
  const std::string cipher = body.Rest();
  std::string inner;
  bool ok = false;
  {
    std::lock_guard<std::mutex> guard(lock_);
    // The version is checked first because operator[] would otherwise add an empty pointer for an
    // unknown one.
    if (handshake.asymmetric_index == 1 && keys_->rsa.count(handshake.key_version))
      ok = RsaDecrypt(*keys_->rsa[handshake.key_version], cipher, &inner);
    else if (handshake.asymmetric_index == 2 && keys_->sm2.count(handshake.key_version))
      ok = Sm2Decrypt(*keys_->sm2[handshake.key_version], cipher, &inner);
  }
  if (!ok)
    return false;
  Reader plain(inner);
  if (outer.cid == 1) {
    handshake.symmetric_key = plain.VarStr();
  } else {
    Bag bag = ReadBag(plain);
    handshake.symmetric_key = bag[0];
  }
  std::string first = plain.Rest();
  std::string first_frame;
  // The first frame must be complete inside the enciphered part.
  if (!CutFrame(&first, &first_frame))
    return false;
  LoopbackFrame login = ParseFrame(first_frame);
  login.connection = connection.index;
  login.in_handshake = true;

  // Answer the handshake, maybe with a new key.
  LoopbackFrame answer;
  answer.sid = kLinkSid;
  answer.cid = outer.cid;
  answer.tag = 0x02;
  int update_version = 0;
  bool update_bad = false;
  {
    std::lock_guard<std::mutex> guard(lock_);
    // Read and cleared in one hold of the lock, so of two handshakes at once just one gets the
    // update.
    update_version = pending_key_update_;
    update_bad = pending_key_update_bad_;
    pending_key_update_ = 0;
  }
  if (update_version > 0) {
    answer.res = 201;
    std::string module, key2;
    if (handshake.asymmetric_index == 1) {
      auto pair = MakeRsa();
      module = pair->module;
      // Hex for 65537, the public exponent OpenSSL uses by default for a new RSA key.
      key2 = "10001";
      if (!update_bad) {
        std::lock_guard<std::mutex> guard(lock_);
        // The module text was taken above because the pair is moved from here.
        keys_->rsa[update_version] = std::move(pair);
      }
    } else {
      auto pair = MakeSm2();
      module = pair->x;
      key2 = pair->y;
      if (!update_bad) {
        std::lock_guard<std::mutex> guard(lock_);
        keys_->sm2[update_version] = std::move(pair);
      }
    }
    if (outer.cid == 5) {
      // In this form the checksum runs over the hex text of both parts joined; the other branch
      // takes it over the raw modulus bytes. Flipping one bit is enough to make it wrong.
      const std::string text = module + key2;
      uint32_t crc = static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(text.data()), static_cast<uInt>(text.size())));
      if (update_bad)
        crc ^= 1;
      Bag bag;
      bag[2] = std::to_string(update_version);
      bag[100] = std::to_string(crc);
      bag[handshake.asymmetric_index == 1 ? 101 : 103] = module;
      bag[handshake.asymmetric_index == 1 ? 102 : 104] = key2;
      answer.body = WriteBag(bag);
    } else {
      BIGNUM* n = nullptr;
      BN_hex2bn(&n, module.c_str());
      std::string raw(static_cast<size_t>(BN_num_bytes(n)), '\0');
      BN_bn2bin(n, reinterpret_cast<unsigned char*>(&raw[0]));
      BN_free(n);
      uint32_t crc = static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(raw.data()), static_cast<uInt>(raw.size())));
      if (update_bad)
        crc ^= 1;
      // With a 1024-bit modulus the body is 4 + 2 + 128 + 4 = 138 bytes: version, length as a
      // two-byte varint, modulus and checksum.
      PutU32(&answer.body, static_cast<uint32_t>(update_version));
      PutVarint(&answer.body, static_cast<uint32_t>(raw.size()));
      answer.body += raw;
      PutU32(&answer.body, crc);
    }
  }
  {
    std::lock_guard<std::mutex> guard(connection.send_lock);
    // The cipher is in place before the flag is set, and the answer is sent afterwards, so it
    // already leaves enciphered under the client's key.
    connection.cipher.reset(new LinkCipher(handshake.symmetric_index, handshake.symmetric_key));
    connection.enciphered = true;
  }
  {
    std::lock_guard<std::mutex> guard(lock_);
    if (record_frames_)
      handshakes_.push_back(handshake);
  }
  Notify();
  if (!silent_)
    SendFrame(connection, answer);
  // Handled after the answer, so the client sees the handshake's result before the reply to its
  // first frame. In silent mode the frame is still recorded.
  HandleFrame(connection, std::move(login));
  return true;
}

void LoopbackServer::HandleFrame(Connection& connection, LoopbackFrame frame) {
  // Pings are counted and answered here; they reach neither the records nor the script.
  if (frame.sid == kLinkSid && frame.cid == kPingCid) {
    {
      std::lock_guard<std::mutex> guard(lock_);
      ++pings_;
    }
    Notify();
    if (!silent_) {
      LoopbackFrame pong;
      pong.sid = kLinkSid;
      pong.cid = kPingCid;
      SendFrame(connection, pong);
    }
    return;
  }
  Script script;
  {
    std::lock_guard<std::mutex> guard(lock_);
    if (record_frames_)
      frames_.push_back(frame);
    // The script runs on a copy and without lock_, so it may call back into the server. One that
    // was just replaced can still be finishing a frame.
    script = script_;
  }
  Notify();
  if (silent_)
    return;
  const LoopbackAction action = script ? script(frame) : LoopbackAction();
  switch (action.kind) {
    case LoopbackAction::kWithhold:
      return;
    case LoopbackAction::kDrop:
      // Drop first writes the answers gathered so far, so replies to earlier frames of the same
      // read still go out.
      Drop(connection.index);
      return;
    case LoopbackAction::kGarbage:
      SendGarbage(64);
      return;
    case LoopbackAction::kReply: {
      LoopbackFrame reply;
      reply.sid = frame.sid;
      reply.cid = frame.cid;
      // Sid, cid and ser are repeated so the client can match the reply to its request. Tag 0x02
      // announces a result, with no key and no compression.
      reply.ser = frame.ser;
      reply.tag = 0x02;
      reply.res = action.res;
      reply.body = action.echo_body ? frame.body : action.body;
      SendFrame(connection, reply);
      return;
    }
  }
}

}  // namespace testing_support
