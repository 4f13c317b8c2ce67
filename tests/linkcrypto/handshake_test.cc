/*
 * Drives a handshake manager through a fixture whose fake link records outgoing bytes, so that
 * each wire message can be taken apart and deciphered with a private key the test holds. A test
 * builds settings and core callbacks, sends a first frame through the manager, then compares the
 * posted header, the clear part and the deciphered plaintext with what was put in. Key updates go
 * the other way: a body is packed by hand, fed to the manager, and the key store is read before or
 * after to see what changed. The managers in a test share the fixture's store, link and counters,
 * so state carries over between loop passes unless a test clears it. The remaining tests cover
 * refusals, reuse of one manager for a second connection, and settings taken from the process-wide
 * configuration.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/at_exit.h"
#include "core/core/config_defaults.h"
#include "core/core/global_config.h"
#include "core/core/handshakeprotocol/encrypt_algorithm/asymmetric_conf_db.h"
#include "core/core/handshakeprotocol/handshake_manager.h"
#include "core/core/handshakeprotocol/packet_transport_proc.h"
#include "core/core/link_frame.h"
#include "core/core/link_frame_sink.h"
#include "core/core/link_packer.h"
#include "core/core/link_sender.h"
#include "core/core/private_server_setting.h"
#include "core/core/property.h"
#include "extension/file_util/path_util.h"
#include "openssl_reference.h"
#include "support/hex.h"
#include "support/scoped_temp_dir.h"

namespace base {
namespace core {
namespace {

using linkcrypto_test::TestKeyPair;

constexpr uint16_t kLinkSid = 1;

// The link socket's side of a handshake: records what is posted and when the
// link is switched back to the clear.
class CaptureLink : public HandshakeLink, public LinkFrameSink {
 public:
  uint16_t GetLinkServiceID() const override { return kLinkSid; }
  // Counted, not acted on: a sent handshake is expected to add one, and a refused one none.
  void ResetEncrypt() override { ++resets; }
  // Copies the bytes, so a test can examine them after the sender's buffer is gone.
  void PostSendTask(const char* data, size_t size) override { posted.emplace_back(data, size); }

  std::vector<std::string> posted;
  int resets = 0;
};

// One sent handshake, taken apart.
struct SentHandshake {
  LinkFrame header;
  Property bag;              // new form
  uint32_t key_version = 0;  // old form
  // Whatever follows the bag or the version number, still enciphered.
  std::string cipher;
};

// The wire bytes do not say which form they are in, so the caller must. Both forms open with the
// link header; next comes a property bag (new) or a 32-bit key version (old). Reading moves the
// unpacker forward, so what is left in it at the end is the cipher text. The reads must stay in
// this order.
SentHandshake Parse(const std::string& wire, bool new_form) {
  SentHandshake sent;
  nbase::Unpack unpack(wire.data(), wire.size());
  sent.header.unmarshal(unpack);
  if (new_form)
    sent.bag.unmarshal(unpack);
  else
    sent.key_version = unpack.pop_uint32();
  sent.cipher.assign(unpack.data(), unpack.size());
  return sent;
}

// Undoes the asymmetric step with the private half of the pair. SM2 text is one piece, while RSA
// text is a run of 128-byte blocks, the size a 1024-bit key yields. Two blocks, 256 bytes, are
// deciphered at 0 and 128 and their plaintexts joined.
std::string DecryptHandshake(const TestKeyPair& pair, ASymmetricEncryptAlgorithmIndex index,
                             const std::string& cipher) {
  std::string plain;
  if (index == kASymmetricSM2) {
    EXPECT_TRUE(linkcrypto_test::Sm2DecryptRaw(pair, cipher, plain));
    return plain;
  }
  // An EXPECT, since the fatal ASSERT macros need a function returning void. A stray tail would
  // also reach the loop as a short last block.
  EXPECT_EQ(0u, cipher.size() % 128);
  for (size_t at = 0; at < cipher.size(); at += 128) {
    std::string chunk;
    EXPECT_TRUE(linkcrypto_test::RsaDecryptBlock(pair, cipher.substr(at, 128), chunk));
    plain += chunk;
  }
  return plain;
}

// The first frame of a connection: an auth frame of `wire_size` bytes.
struct FirstFrame {
  // The wire form adds 6 bytes to the body, so a wire size of 90 means a body of 84. The size must
  // be at least 6, or the unsigned subtraction wraps. The body is declared ahead of the raw
  // wrapper because members are initialised in declaration order and the wrapper is built from the
  // body's buffer.
  explicit FirstFrame(size_t wire_size)
      : header(2, 3), body(std::string(wire_size - 6, 'b')), raw(body.data(), body.size()) {
    header.ser = 9;
  }
  // Marshals header and body the way they should appear inside the handshake, giving the tests an
  // independent expected value for the tail of the plaintext.
  std::string Wire() const {
    nbase::PackBuffer buffer;
    LinkPacker packer(buffer);
    header.marshal(packer);
    raw.marshal(packer);
    EXPECT_TRUE(packer.endpack());
    return std::string(packer.wire_data(), packer.wire_size());
  }
  LinkFrame header;
  std::string body;
  nbase::Rawmable raw;
};

class Handshake : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(store_.CreateDBFile(dir_.Append("key_conf.db")));
    // 1024 bits matches the 128-byte step in DecryptHandshake; another key size would need that
    // changed too.
    ASSERT_TRUE(linkcrypto_test::MakeRsaKeyPair(1024, rsa_));
    ASSERT_TRUE(linkcrypto_test::MakeSm2KeyPair(sm2_));
    // Without a sink the sender has nowhere to post and the handshake is refused, as
    // FailuresSendNothing shows with an unbound sender.
    sender_.set_sink(&link_);
  }

  // Any index other than SM2 yields the RSA pair, so unknown indexes must be put into the settings
  // after Settings() has picked its key.
  const TestKeyPair& Pair(ASymmetricEncryptAlgorithmIndex index) const {
    return index == kASymmetricSM2 ? sm2_ : rsa_;
  }

  HandshakeSettings Settings(ASymmetricEncryptAlgorithmIndex asymmetric,
                             SymmetricEncryptAlgorithmIndex symmetric, int32_t type) {
    HandshakeSettings settings;
    settings.asymmetric_index = asymmetric;
    settings.symmetric_index = symmetric;
    settings.hand_shake_type = type;
    settings.dedicated_cluster = true;
    settings.key.module = Pair(asymmetric).public_a;
    settings.key.key2 = Pair(asymmetric).public_b;
    // Starting at version 0 lets a stored update, such as version 7, be told from the key the link
    // began with.
    settings.key.version = 0;
    // Lent, not handed over: managers built from these settings use the fixture's store, which is
    // how one manager's update reaches a later one.
    settings.key_store = &store_;
    return settings;
  }

  // The callbacks capture the fixture and read its members when called, not when the manager is
  // built. A test can therefore flip core_alive_ on an existing manager, and a manager must not
  // outlive the fixture.
  HandshakeCore Core() {
    HandshakeCore core;
    core.get_app_token = [this](std::string* app_key) {
      *app_key = "app-key-1";
      return core_alive_;
    };
    core.begin_speed_calc = [this] { ++speed_calcs_; };
    return core;
  }

  // Declared before the store, so it is destroyed after it and the directory outlives the database
  // kept inside.
  testing_support::ScopedTempDir dir_;
  AsymmetricConfDB store_;
  TestKeyPair rsa_;
  TestKeyPair sm2_;
  // Declared before the sender, which holds a pointer to it, and so destroyed after it.
  CaptureLink link_;
  LinkSender sender_;
  bool core_alive_ = true;
  int speed_calcs_ = 0;
};

TEST_F(Handshake, CommandFollowsHandshakeType) {
  // Type 0 selects the new form under command 5; types 1 and 2 both select the old form under
  // command 1.
  const struct {
    int32_t type;
    uint8_t cid;
  } rows[] = {{0, 5}, {1, 1}, {2, 1}};
  for (const auto& row : rows) {
    link_.posted.clear();
    HandshakeManager manager(Core(), Settings(kASymmetricRSA, kSymmetricRC4, row.type));
    FirstFrame first(40);
    ASSERT_TRUE(manager.SendHandshakePacket(&link_, &sender_, first.header, first.raw));
    ASSERT_EQ(1u, link_.posted.size());
    const SentHandshake sent = Parse(link_.posted[0], row.cid == 5);
    EXPECT_EQ(kLinkSid, sent.header.sid);
    EXPECT_EQ(row.cid, sent.header.cid) << row.type;
    EXPECT_EQ(0, sent.header.ser);
    EXPECT_EQ(0, sent.header.tag);
  }
  // Only the posted list is cleared in the loop, so the counters add up over the three rows: one
  // reset and one speed calculation per handshake.
  EXPECT_EQ(3, link_.resets);
  EXPECT_EQ(3, speed_calcs_);
}

TEST_F(Handshake, PlaintextCarriesKeyThenFirstFrame) {
  for (auto asymmetric : {kASymmetricRSA, kASymmetricSM2}) {
    for (auto symmetric : {kSymmetricRC4, kSymmetricAES128, kSymmetricSM4}) {
      for (bool new_form : {true, false}) {
        SCOPED_TRACE(testing::Message() << asymmetric << "/" << symmetric << "/" << new_form);
        link_.posted.clear();
        HandshakeManager manager(Core(), Settings(asymmetric, symmetric, new_form ? 0 : 1));
        FirstFrame first(60);
        ASSERT_TRUE(manager.SendHandshakePacket(&link_, &sender_, first.header, first.raw));
        ASSERT_EQ(1u, link_.posted.size());
        const SentHandshake sent = Parse(link_.posted[0], new_form);
        // Read after sending, because the handshake makes a fresh key; a copy taken earlier would
        // not match the plaintext.
        const std::string key = manager.GetPacketTransportProc()->GetSymmetric()->GetKey();
        ASSERT_EQ(16u, key.size());
        // The explicit length of 3 is needed because the literal holds a zero byte, where a plain
        // C string would end. Both forms close their head with 0x10, which is 16, the key size
        // asserted above.
        const std::string head = new_form ? std::string("\x01\x00\x10", 3) : std::string("\x10");
        EXPECT_EQ(head + key + first.Wire(), DecryptHandshake(Pair(asymmetric), asymmetric, sent.cipher));
        if (new_form) {
          // The whole map is compared, so an extra or missing property fails as well as a wrong
          // value. Entry 2 is the key version, 3 and 4 the chosen algorithms, and 8 the
          // application key returned by Core().
          const Property::PropertyMap expected = {
              {0, "78"}, {1, "0"}, {2, "0"}, {3, std::to_string(asymmetric)},
              {4, std::to_string(symmetric)}, {5, "0"}, {6, "0"}, {7, "1"}, {8, "app-key-1"}};
          EXPECT_EQ(expected, sent.bag.props);
        } else {
          EXPECT_EQ(0u, sent.key_version);
        }
      }
    }
  }
}

TEST_F(Handshake, RsaBlockCountsAtTheBoundaries) {
  // A 128-byte RSA block with PKCS#1 v1.5 padding holds 117 bytes of plaintext. The new form puts
  // 3 + 16 = 19 bytes before the frame, so 98 fills one block exactly and 99 needs a second. The
  // old form puts 1 + 16 = 17 bytes there, so 100 still fits and 101 does not.
  const struct {
    size_t first_frame;
    bool new_form;
    size_t blocks;
  } rows[] = {{90, true, 1}, {90, false, 1}, {98, true, 1}, {99, true, 2}, {99, false, 1},
              {100, false, 1}, {101, false, 2}};
  for (const auto& row : rows) {
    link_.posted.clear();
    HandshakeManager manager(Core(), Settings(kASymmetricRSA, kSymmetricRC4, row.new_form ? 0 : 1));
    FirstFrame first(row.first_frame);
    // Confirms the 6-byte allowance in FirstFrame, on which the block arithmetic depends.
    ASSERT_EQ(row.first_frame, first.Wire().size());
    ASSERT_TRUE(manager.SendHandshakePacket(&link_, &sender_, first.header, first.raw));
    const SentHandshake sent = Parse(link_.posted.at(0), row.new_form);
    EXPECT_EQ(row.blocks * 128, sent.cipher.size())
        << row.first_frame << (row.new_form ? " new" : " old");
  }
}

// A key-update answer to the new handshake for the manager's algorithm.
std::string NewFormUpdateOf(ASymmetricEncryptAlgorithmIndex index, const std::string& module,
                            const std::string& key2, int32_t version, int64_t crc_delta) {
  // The check value is computed over the very key being sent, so with a delta of 0 even a nonsense
  // key carries a matching one. A delta of 1 alters the low 32 bits and makes it wrong.
  AsymmetricConfData record;
  record.module = module;
  record.key2 = key2;
  Property bag;
  bag.put_int32(2, version);
  // Only the low 32 bits count: the high ones are noise.
  bag.put_uint64(100, (uint64_t{0x5} << 32) +
                          static_cast<uint64_t>(IASymmetricEncryptAlgorithm::CalcCRC(record) + crc_delta));
  // The property numbers depend on the algorithm: 101 and 102 carry an RSA key, 103 and 104 an SM2
  // point.
  bag.put_string(index == kASymmetricRSA ? 101 : 103, module);
  bag.put_string(index == kASymmetricRSA ? 102 : 104, key2);
  nbase::PackBuffer buffer;
  nbase::Pack pack(buffer);
  bag.marshal(pack);
  return std::string(pack.data(), pack.size());
}

std::string NewFormUpdate(ASymmetricEncryptAlgorithmIndex index, const TestKeyPair& pair,
                          int32_t version, int64_t crc_delta) {
  return NewFormUpdateOf(index, pair.public_a, pair.public_b, version, crc_delta);
}

TEST_F(Handshake, MatchingKeyUpdateIsStoredAndStatedNextTime) {
  for (auto index : {kASymmetricRSA, kASymmetricSM2}) {
    for (bool new_form : {true, false}) {
      if (index == kASymmetricSM2 && !new_form)
        continue;  // the old form serves RSA only
      SCOPED_TRACE(testing::Message() << index << (new_form ? " new" : " old"));
      // The store outlives a loop pass. Left in place, the version 7 RSA key from the new-form
      // pass would be the starting key of the old-form pass.
      ASSERT_TRUE(store_.ClearConf());
      TestKeyPair pushed;
      ASSERT_TRUE(index == kASymmetricRSA ? linkcrypto_test::MakeRsaKeyPair(1024, pushed)
                                          : linkcrypto_test::MakeSm2KeyPair(pushed));
      HandshakeManager manager(Core(), Settings(index, kSymmetricAES128, new_form ? 0 : 1));
      const std::string body = NewFormUpdate(index, pushed, 7, 0);
      // The 5 goes with the property-bag body, whichever form this manager sends its own
      // handshakes in; on the old-form pass its type is 1 and the answer is still accepted.
      ASSERT_TRUE(manager.ASymmetricKeyVersionUpdate(nbase::Unpack(body.data(), body.size()), 5));

      AsymmetricConfData row;
      ASSERT_TRUE(store_.QueryConf(index, row));
      EXPECT_EQ(7, row.version);
      EXPECT_EQ(pushed.public_a, row.module);
      EXPECT_EQ(index, row.algorithm_index);

      link_.posted.clear();
      FirstFrame first(30);
      ASSERT_TRUE(manager.SendHandshakePacket(&link_, &sender_, first.header, first.raw));
      const SentHandshake sent = Parse(link_.posted.at(0), new_form);
      if (new_form)
        EXPECT_EQ("7", sent.bag.get_string(2));
      else
        EXPECT_EQ(7u, sent.key_version);
      // Enciphered under the pushed key from now on.
      const std::string plain = DecryptHandshake(pushed, index, sent.cipher);
      // The frame is the tail of the plaintext, so counting back from the end skips head and key
      // without regard to their length, 19 bytes in one form and 17 in the other.
      EXPECT_EQ(first.Wire(), plain.substr(plain.size() - first.Wire().size()));

      // A later link of the process starts from the stored key.
      HandshakeManager later(Core(), Settings(index, kSymmetricAES128, 0));
      EXPECT_EQ(7, later.GetPacketTransportProc()->GetASymmetric()->GetKeyVersion());
    }
  }
}

TEST_F(Handshake, MismatchedOrShortKeyUpdateChangesNothing) {
  HandshakeManager manager(Core(), Settings(kASymmetricRSA, kSymmetricRC4, 0));
  AsymmetricConfData before;
  // Building the manager has already put its settings key into the store, so the snapshot has to
  // be taken after construction.
  ASSERT_TRUE(store_.QueryConf(kASymmetricRSA, before));
  TestKeyPair pushed;
  ASSERT_TRUE(linkcrypto_test::MakeRsaKeyPair(1024, pushed));

  const std::string wrong_crc = NewFormUpdate(kASymmetricRSA, pushed, 7, 1);
  const std::string good = NewFormUpdate(kASymmetricRSA, pushed, 7, 0);
  // Three ways to fail: a complete body with a wrong check value, a body cut off halfway, and an
  // empty one.
  const std::string bodies[] = {wrong_crc, good.substr(0, good.size() / 2), std::string()};
  for (const std::string& body : bodies) {
    EXPECT_FALSE(manager.ASymmetricKeyVersionUpdate(nbase::Unpack(body.data(), body.size()), 5));
    // The same bytes are also offered as an old-form answer, whose parser must refuse them too.
    EXPECT_FALSE(manager.ASymmetricKeyVersionUpdate(nbase::Unpack(body.data(), body.size()), 1));
  }
  AsymmetricConfData after;
  ASSERT_TRUE(store_.QueryConf(kASymmetricRSA, after));
  EXPECT_EQ(before.version, after.version);
  EXPECT_EQ(before.module, after.module);
  EXPECT_EQ(0, manager.GetPacketTransportProc()->GetASymmetric()->GetKeyVersion());
}

// Keys whose check value matches but that no handshake could use: stored,
// they would break every later handshake until the store is cleared.
TEST_F(Handshake, UnusableKeyUpdateIsNotStored) {
  TestKeyPair rsa;
  ASSERT_TRUE(linkcrypto_test::MakeRsaKeyPair(1024, rsa));
  TestKeyPair sm2;
  ASSERT_TRUE(linkcrypto_test::MakeSm2KeyPair(sm2));
  // An x coordinate on the curve has just two matching y values, so changing the last hex digit
  // takes the point off the curve, while the text stays well-formed hex of the right length.
  std::string off_curve_y = sm2.public_b;
  off_curve_y.back() = off_curve_y.back() == '0' ? '1' : '0';
  // Most rows break one thing at a time. The 256 z's and 64 g's have the right length for a
  // 1024-bit modulus and a 32-byte coordinate, so only the digits are wrong; "c5a3" is good hex
  // but just 2 bytes, less than the RSA padding alone takes.
  const struct {
    const char* name;
    ASymmetricEncryptAlgorithmIndex index;
    std::string module;
    std::string key2;
  } cases[] = {
      {"empty modulus", kASymmetricRSA, "", "10001"},
      {"modulus not hex", kASymmetricRSA, std::string(256, 'z'), "10001"},
      {"modulus with 0x prefix", kASymmetricRSA, "0x" + rsa.public_a, "10001"},
      {"16-bit modulus", kASymmetricRSA, "c5a3", "10001"},
      {"SM2 point off the curve", kASymmetricSM2, sm2.public_a, off_curve_y},
      {"SM2 coordinate not hex", kASymmetricSM2, std::string(64, 'g'), sm2.public_b},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    HandshakeManager manager(Core(), Settings(c.index, kSymmetricRC4, 0));
    AsymmetricConfData before;
    ASSERT_TRUE(store_.QueryConf(c.index, before));
    // The delta of 0 gets the body past the check value, so the refusal has to come from examining
    // the key itself.
    const std::string body = NewFormUpdateOf(c.index, c.module, c.key2, 9, 0);
    EXPECT_FALSE(manager.ASymmetricKeyVersionUpdate(nbase::Unpack(body.data(), body.size()), 5));
    AsymmetricConfData after;
    ASSERT_TRUE(store_.QueryConf(c.index, after));
    EXPECT_EQ(before.version, after.version);
    EXPECT_EQ(before.module, after.module);
    // The link keeps its working key for the next handshake.
    EXPECT_EQ(0, manager.GetPacketTransportProc()->GetASymmetric()->GetKeyVersion());
    FirstFrame first(30);
    ASSERT_TRUE(manager.SendHandshakePacket(&link_, &sender_, first.header, first.raw));
    // The posted list is not cleared between cases, so the newest handshake is the last element.
    const SentHandshake sent = Parse(link_.posted.back(), true);
    const std::string plain = DecryptHandshake(Pair(c.index), c.index, sent.cipher);
    // The min keeps the start position in range. If deciphering failed and the plaintext is
    // shorter than the frame, the comparison fails with a readable message, where an unclamped
    // subtraction would wrap and make substr throw.
    EXPECT_EQ(first.Wire(), plain.substr(plain.size() - std::min(plain.size(), first.Wire().size())));
  }
}

TEST_F(Handshake, OldFormKeyUpdateStoresHexModulus) {
  HandshakeManager manager(Core(), Settings(kASymmetricRSA, kSymmetricRC4, 1));
  // The old form carries the modulus as raw bytes, and the check value below is zlib's crc32 over
  // those bytes, not over the hex text. The manager has to turn them back into hex before storing.
  const std::string modulus = testing_support::FromHex(rsa_.public_a);
  nbase::PackBuffer buffer;
  nbase::Pack pack(buffer);
  // Field order is the format here: version, length-prefixed modulus, check value.
  pack.push_uint32(4);
  pack.push_varstr(modulus);
  pack.push_uint32(static_cast<uint32_t>(
      crc32(0, reinterpret_cast<const Bytef*>(modulus.data()), static_cast<uInt>(modulus.size()))));
  ASSERT_TRUE(manager.ASymmetricKeyVersionUpdate(nbase::Unpack(pack.data(), pack.size()), 1));
  AsymmetricConfData row;
  ASSERT_TRUE(store_.QueryConf(kASymmetricRSA, row));
  EXPECT_EQ(rsa_.public_a, row.module);
  // The body has no exponent field, so the manager supplies this one itself.
  EXPECT_EQ("10001", row.key2);
  EXPECT_EQ(4, row.version);

  // The same answer reaching a link on SM2 is not taken as its key.
  HandshakeManager sm2(Core(), Settings(kASymmetricSM2, kSymmetricRC4, 0));
  // The body is the one accepted above, so the refusal is due to the link's algorithm and not to
  // the data.
  EXPECT_FALSE(sm2.ASymmetricKeyVersionUpdate(nbase::Unpack(pack.data(), pack.size()), 1));
  ASSERT_TRUE(store_.QueryConf(kASymmetricSM2, row));
  EXPECT_EQ(sm2_.public_a, row.module);
}

TEST_F(Handshake, UnknownIndexGivesNoHalfBuiltLink) {
  // RSA is a usable choice by itself; the unknown symmetric index must still leave the asymmetric
  // side unset.
  PacketTransportProc proc(kASymmetricRSA, static_cast<SymmetricEncryptAlgorithmIndex>(3));
  EXPECT_FALSE(proc.Init(AsymmetricKeySetting(), &store_));
  EXPECT_FALSE(proc.IsReady());
  EXPECT_EQ(nullptr, proc.GetASymmetric());

  const std::pair<int, int> rows[] = {{1, 3}, {3, 1}, {0, 2}};
  for (const auto& row : rows) {
    // Settings() gets valid indexes first so that it fills in a real key; the row then overwrites
    // them, leaving the indexes as the reason for failure.
    HandshakeSettings settings = Settings(kASymmetricRSA, kSymmetricRC4, 0);
    settings.asymmetric_index = static_cast<ASymmetricEncryptAlgorithmIndex>(row.first);
    settings.symmetric_index = static_cast<SymmetricEncryptAlgorithmIndex>(row.second);
    HandshakeManager manager(Core(), settings);
    EXPECT_EQ(nullptr, manager.GetPacketTransportProc());
    FirstFrame first(30);
    EXPECT_FALSE(manager.SendHandshakePacket(&link_, &sender_, first.header, first.raw));
    // A non-empty start value proves that a failed Encrypt clears its output and does not just
    // leave it alone.
    std::string out = "stale";
    EXPECT_FALSE(manager.Encrypt("abc", 3, out));
    EXPECT_EQ("", out);
    EXPECT_EQ(0u, manager.PackSendData("abc", out));
    // With no transport behind it, the manager reports receiving as failed, so a caller that polls
    // this does not wait for data.
    EXPECT_TRUE(manager.HasReceiveFailed());
  }
  EXPECT_TRUE(link_.posted.empty());
  EXPECT_EQ(0, link_.resets);
}

TEST_F(Handshake, FailuresSendNothing) {
  FirstFrame first(30);
  {
    HandshakeSettings settings = Settings(kASymmetricRSA, kSymmetricRC4, 0);
    settings.key.module = "zz";  // no key can be made of it
    HandshakeManager manager(Core(), settings);
    EXPECT_FALSE(manager.SendHandshakePacket(&link_, &sender_, first.header, first.raw));
  }
  {
    core_alive_ = false;
    HandshakeManager manager(Core(), Settings(kASymmetricRSA, kSymmetricRC4, 0));
    EXPECT_FALSE(manager.SendHandshakePacket(&link_, &sender_, first.header, first.raw));
    // The same manager sees the core alive again, so the three refusals below are each due to
    // their own bad argument: a sender without a sink, a null sender, a null link.
    core_alive_ = true;
    LinkSender unbound;
    EXPECT_FALSE(manager.SendHandshakePacket(&link_, &unbound, first.header, first.raw));
    EXPECT_FALSE(manager.SendHandshakePacket(&link_, nullptr, first.header, first.raw));
    EXPECT_FALSE(manager.SendHandshakePacket(nullptr, &sender_, first.header, first.raw));
  }
  EXPECT_TRUE(link_.posted.empty());
  // A refused handshake must leave the link's encryption state untouched, and must not start the
  // speed calculation either.
  EXPECT_EQ(0, link_.resets);
  EXPECT_EQ(0, speed_calcs_);
}

TEST_F(Handshake, EveryConnectionStartsFresh) {
  HandshakeManager manager(Core(), Settings(kASymmetricRSA, kSymmetricAES128, 0));
  FirstFrame first(30);
  ASSERT_TRUE(manager.SendHandshakePacket(&link_, &sender_, first.header, first.raw));
  const std::string first_key = manager.GetPacketTransportProc()->GetSymmetric()->GetKey();
  // The connection drops in the middle of a unit.
  std::string cipher, unit;
  ASSERT_TRUE(manager.Encrypt("frame", 5, cipher));
  ASSERT_GT(manager.PackSendData(cipher, unit), 0u);
  // Three bytes are less than a whole unit, so nothing is ready and the manager is left holding a
  // fragment. If the next handshake kept it, the following unit would be read 3 bytes out of step.
  EXPECT_FALSE(manager.OnReceiveSymmetricData(unit.data(), 3));

  // The next connection's handshake carries a new key, and the wrapper holds
  // nothing of the old connection.
  ASSERT_TRUE(manager.SendHandshakePacket(&link_, &sender_, first.header, first.raw));
  const std::string second_key = manager.GetPacketTransportProc()->GetSymmetric()->GetKey();
  EXPECT_NE(first_key, second_key);
  const SentHandshake sent = Parse(link_.posted.at(1), true);
  // Skips the 3-byte head of the new form and takes the 16 key bytes, tying the key on the wire to
  // the one the manager now uses.
  EXPECT_EQ(second_key, DecryptHandshake(rsa_, kASymmetricRSA, sent.cipher).substr(3, 16));
  ASSERT_TRUE(manager.Encrypt("frame", 5, cipher));
  ASSERT_GT(manager.PackSendData(cipher, unit), 0u);
  // The manager is fed its own output, which works because the cipher is symmetric and both
  // directions use the same key.
  ASSERT_TRUE(manager.OnReceiveSymmetricData(unit.data(), unit.size()));
  std::string received, plain;
  // False is not a failure here: the unit has been handed out in received, and the next step
  // deciphers it.
  EXPECT_FALSE(manager.GetReceivedSymmetricPack(received));
  ASSERT_TRUE(manager.Decrypt(received.data(), received.size(), plain));
  EXPECT_EQ("frame", plain);
}

TEST_F(Handshake, EachLinkTakesItsOwnCopyOfTheSharedSettings) {
  // Created ahead of the GetInstance calls so that exit callbacks registered by singletons have a
  // manager to go to; they run when it is destroyed at the end of the test.
  base::AtExitManager exit_manager;
  // Must come before the settings are taken, because the process's key store file is placed under
  // this directory.
  base::extension::SetLocalAppDataDir(dir_.Append("data"));
  GlobalConfig* config = GlobalConfig::GetInstance();
  config->nego_key_neca_ = 2;
  config->comm_neca_ = 4;
  config->hand_shake_type_ = 0;
  config->dedicated_cluste_flag_ = true;
  PrivateServerSetting* shared = PrivateServerSetting::GetInstance();
  // With no configured key, a link falls back to a built-in one, and use_test_ selects the test
  // set checked below.
  shared->nego_key_enca_key_parta_.clear();
  shared->use_test_ = true;

  const HandshakeSettings settings = HandshakeSettings::FromGlobalConfig();
  EXPECT_EQ(kASymmetricSM2, settings.asymmetric_index);
  EXPECT_EQ(kSymmetricSM4, settings.symmetric_index);
  EXPECT_EQ(0, settings.hand_shake_type);
  EXPECT_TRUE(settings.dedicated_cluster);
  EXPECT_TRUE(settings.key.use_test);
  ASSERT_NE(nullptr, settings.key_store);

  HandshakeManager sm2(Core(), settings);
  ASSERT_NE(nullptr, sm2.GetPacketTransportProc());
  EXPECT_EQ(kDefaultTestSM2X, sm2.GetPacketTransportProc()->GetASymmetric()->GetConfData().module);
  // The built-in key of one link's algorithm is not written into the shared
  // setting, where a link on another algorithm would take it for its own.
  EXPECT_TRUE(shared->nego_key_enca_key_parta_.empty());
  // Changed after the first manager was built. The second must pick up RSA together with the RSA
  // built-in key, with nothing left over from the SM2 link.
  config->nego_key_neca_ = 1;
  HandshakeManager rsa(Core(), HandshakeSettings::FromGlobalConfig());
  EXPECT_EQ(kDefaultTestRSAModule, rsa.GetPacketTransportProc()->GetASymmetric()->GetConfData().module);

  // Both keys were kept in the process's store file.
  AsymmetricConfDB file;
  ASSERT_TRUE(file.Load(AsymmetricDB::GetKeyFilePath()));
  AsymmetricConfData row;
  EXPECT_TRUE(file.QueryConf(kASymmetricSM2, row));
  EXPECT_TRUE(file.QueryConf(kASymmetricRSA, row));
  // The directory setting is process-wide, so later tests must not be left pointing into this
  // test's temporary directory.
  base::extension::SetLocalAppDataDir(std::string());
}

}  // namespace
}  // namespace core
}  // namespace base
