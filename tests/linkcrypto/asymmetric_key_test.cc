/*
 * Tests how asymmetric keys are chosen, stored and used for encryption. Ciphertext is opened with
 * the private key by separate reference helpers, so a mistake in the tested encryption can't
 * cancel itself out. Encryption tests mostly hand a key straight to a fresh algorithm through
 * UpDate, while the store tests go through Init, which weighs the configured or built-in key
 * against the stored row. The last tests cover the older RSA functions, which keep their own saved
 * key and split text differently.
 */
#include <gtest/gtest.h>

#include "base/at_exit.h"

#include <map>
#include <string>
#include <zlib.h>

#include "core/core/handshakeprotocol/encrypt_algorithm/asymmetric_conf_db.h"
#include "core/core/handshakeprotocol/encrypt_algorithm/asymmetric_encrypt_algorithm.h"
#include "core/core/handshakeprotocol/encrypt_algorithm/rsa_config.h"
#include "core/core/private_server_setting.h"
#include "extension/file_util/path_util.h"
#include "core/core/config_defaults.h"
#include "openssl_reference.h"
#include "support/scoped_temp_dir.h"

namespace base {
namespace core {
namespace {

using linkcrypto_test::TestKeyPair;

// The step 13 is odd, so the byte values repeat only after 256 positions, and a lost or swapped
// chunk shows up in a comparison. The text starts 1, 14, 27; position 59 gives 768, which is a
// zero byte, so longer texts also check that zeros survive.
std::string Pattern(size_t size) {
  std::string text(size, '\0');
  for (size_t i = 0; i < size; ++i)
    text[i] = static_cast<char>(i * 13 + 1);
  return text;
}

// Skips Init and any store. The index must be one the factory knows, since a null result would be
// dereferenced. A malformed key isn't reported here: it shows when Encrypt returns false.
std::shared_ptr<ASymmetricEncryptAlgorithmBase> MakeWithKey(ASymmetricEncryptAlgorithmIndex index,
                                                            const std::string& a,
                                                            const std::string& b) {
  auto algorithm = std::static_pointer_cast<ASymmetricEncryptAlgorithmBase>(
      IASymmetricEncryptAlgorithm::MakeSharedAlgorithm(index));
  AsymmetricConfData record;
  record.algorithm_index = index;
  record.module = a;
  record.key2 = b;
  record.version = 1;
  algorithm->UpDate(record);
  return algorithm;
}

// The values 0 and 3 lie just outside the known range and must give null.
TEST(AsymmetricKey, FactoryNamesOnlyRsaAndSm2) {
  for (int index : {0, 1, 2, 3}) {
    auto algorithm = IASymmetricEncryptAlgorithm::MakeSharedAlgorithm(
        static_cast<ASymmetricEncryptAlgorithmIndex>(index));
    EXPECT_EQ(index == 1 || index == 2, algorithm != nullptr) << index;
    if (algorithm) {
      EXPECT_EQ(index, algorithm->GetIndex());
      EXPECT_EQ(kEncryptAlgorithmASymmetric, algorithm->GetKind());
    }
  }
}

// A 1024-bit modulus makes 128-byte blocks, and PKCS#1 v1.5 padding takes at least 11 bytes of
// each, which leaves 117 for text.
TEST(AsymmetricKey, RsaChunksDecryptWithThePrivateKey) {
  TestKeyPair pair;
  ASSERT_TRUE(linkcrypto_test::MakeRsaKeyPair(1024, pair));
  auto rsa = MakeWithKey(kASymmetricRSA, pair.public_a, pair.public_b);
  // The rows straddle the chunk limit: 117 bytes fill one block, 118 spill a single byte into a
  // second, and 300 split into 117 + 117 + 66.
  struct Row {
    size_t plain;
    size_t blocks;
    size_t last_chunk;
  } rows[] = {{1, 1, 1}, {107, 1, 107}, {117, 1, 117}, {118, 2, 1}, {300, 3, 66}};
  for (const Row& row : rows) {
    const std::string plain = Pattern(row.plain);
    std::string cipher;
    ASSERT_TRUE(rsa->Encrypt(plain, cipher)) << row.plain;
    ASSERT_EQ(row.blocks * 128, cipher.size()) << row.plain;
    std::string joined, chunk;
    for (size_t i = 0; i < row.blocks; ++i) {
      ASSERT_TRUE(linkcrypto_test::RsaDecryptBlock(pair, cipher.substr(i * 128, 128), chunk));
      // Every block but the last must be full; joining the chunks alone would not show an uneven
      // split.
      EXPECT_EQ(i + 1 == row.blocks ? row.last_chunk : 117u, chunk.size());
      joined += chunk;
    }
    EXPECT_EQ(plain, joined) << row.plain;
  }
}

// A 256-byte block could hold 245 bytes of text, yet the chunk size stays at 117. So 118 bytes
// need two blocks here, although one would have room.
TEST(AsymmetricKey, RsaLargerModulusKeepsChunksOf117) {
  TestKeyPair pair;
  ASSERT_TRUE(linkcrypto_test::MakeRsaKeyPair(2048, pair));
  auto rsa = MakeWithKey(kASymmetricRSA, pair.public_a, pair.public_b);
  std::string cipher, chunk;
  ASSERT_TRUE(rsa->Encrypt(Pattern(118), cipher));
  ASSERT_EQ(2u * 256, cipher.size());
  ASSERT_TRUE(linkcrypto_test::RsaDecryptBlock(pair, cipher.substr(0, 256), chunk));
  EXPECT_EQ(117u, chunk.size());
}

TEST(AsymmetricKey, RsaFailuresLeaveNoCiphertext) {
  TestKeyPair pair;
  ASSERT_TRUE(linkcrypto_test::MakeRsaKeyPair(1024, pair));
  // Filled beforehand, so the test can tell a cleared output from one that was never touched.
  std::string cipher = "stale";
  EXPECT_FALSE(MakeWithKey(kASymmetricRSA, pair.public_a, pair.public_b)->Encrypt("", cipher));
  EXPECT_EQ("", cipher);
  EXPECT_FALSE(MakeWithKey(kASymmetricRSA, "not hex", "10001")->Encrypt("abc", cipher));
  EXPECT_EQ("", cipher);
  EXPECT_FALSE(MakeWithKey(kASymmetricRSA, "", "10001")->Encrypt("abc", cipher));
}

// The key is prepared when the record is chosen or changed; it must always be
// the current record's, never one left from before.
TEST(AsymmetricKey, RsaKeyFollowsEveryRecordChange) {
  TestKeyPair first, second;
  ASSERT_TRUE(linkcrypto_test::MakeRsaKeyPair(1024, first));
  ASSERT_TRUE(linkcrypto_test::MakeRsaKeyPair(1024, second));
  ASymmetricEncryptAlgorithm_RSA rsa;
  // The setting lists modulus, exponent, version and the test-key flag. Init works without a
  // store.
  ASSERT_TRUE(rsa.Init({first.public_a, first.public_b, 1, false}, nullptr));
  std::string cipher, plain;
  ASSERT_TRUE(rsa.Encrypt("abc", cipher));
  ASSERT_TRUE(linkcrypto_test::RsaDecryptBlock(first, cipher, plain));
  EXPECT_EQ("abc", plain);

  AsymmetricConfData broken;
  broken.algorithm_index = kASymmetricRSA;
  broken.module = "not hex";
  broken.key2 = "10001";
  broken.version = 2;
  // After this update Encrypt has to fail. If it succeeded, the first key would still be in use.
  rsa.UpDate(broken);
  cipher = "stale";
  EXPECT_FALSE(rsa.Encrypt("abc", cipher));
  EXPECT_EQ("", cipher);

  AsymmetricConfData next = broken;
  next.module = second.public_a;
  next.key2 = second.public_b;
  next.version = 3;
  rsa.UpDate(next);
  ASSERT_TRUE(rsa.Encrypt("abc", cipher));
  // Still holds "abc" from the first round, which would hide a decryption that wrote nothing.
  plain.clear();
  ASSERT_TRUE(linkcrypto_test::RsaDecryptBlock(second, cipher, plain));
  EXPECT_EQ("abc", plain);
  std::string with_first;
  // Decrypting with the wrong key can still report success and yield unrelated bytes, so the check
  // is only that the original text does not come back.
  const bool opened = linkcrypto_test::RsaDecryptBlock(first, cipher, with_first);
  EXPECT_FALSE(opened && with_first == "abc");
}

// The raw form holds a 65-byte uncompressed point, whose first byte is 4, as many bytes as the
// text, and a 32-byte digest. A 1-byte text gives 98 bytes and a 300-byte text 397, with no
// splitting into chunks as in RSA.
TEST(AsymmetricKey, Sm2RawOutputDecryptsWithOpenSsl) {
  TestKeyPair pair;
  ASSERT_TRUE(linkcrypto_test::MakeSm2KeyPair(pair));
  auto sm2 = MakeWithKey(kASymmetricSM2, pair.public_a, pair.public_b);
  for (size_t size : {1u, 32u, 100u, 300u}) {
    const std::string plain = Pattern(size);
    std::string cipher, back;
    ASSERT_TRUE(sm2->Encrypt(plain, cipher));
    ASSERT_EQ(65 + size + 32, cipher.size());
    EXPECT_EQ(4, cipher[0]);
    ASSERT_TRUE(linkcrypto_test::Sm2DecryptRaw(pair, cipher, back)) << size;
    EXPECT_EQ(plain, back);
  }
}

// At one chance in sixteen per key, 400 attempts all miss with a probability of about 6 in a
// million million, so reaching FAIL points to a real problem.
TEST(AsymmetricKey, Sm2ShortCoordinateIsPaddedWithZero) {
  // Keys until one whose X starts with a zero digit (one in sixteen).
  for (int attempt = 0; attempt < 400; ++attempt) {
    TestKeyPair pair;
    ASSERT_TRUE(linkcrypto_test::MakeSm2KeyPair(pair));
    if (pair.public_a[0] != '0')
      continue;
    // Dropping the leading zero leaves the number unchanged but the text one digit short.
    // Decrypting with the same pair shows that the short form was read as the same point.
    auto sm2 = MakeWithKey(kASymmetricSM2, pair.public_a.substr(1), pair.public_b);
    std::string cipher, back;
    ASSERT_TRUE(sm2->Encrypt("handshake", cipher));
    ASSERT_TRUE(linkcrypto_test::Sm2DecryptRaw(pair, cipher, back));
    EXPECT_EQ("handshake", back);
    return;
  }
  FAIL() << "no key with a leading zero digit";
}

TEST(AsymmetricKey, Sm2RefusesEmptyTextAndBadPoints) {
  TestKeyPair pair;
  ASSERT_TRUE(linkcrypto_test::MakeSm2KeyPair(pair));
  std::string cipher = "stale";
  // The key is valid here, so the refusal comes from the empty text alone.
  EXPECT_FALSE(MakeWithKey(kASymmetricSM2, pair.public_a, pair.public_b)->Encrypt("", cipher));
  EXPECT_EQ("", cipher);
  // A point that is not on the curve.
  EXPECT_FALSE(MakeWithKey(kASymmetricSM2, pair.public_a, std::string(64, '1'))->Encrypt("x", cipher));
  EXPECT_EQ("", cipher);
}

// The checksum runs over the modulus text followed directly by the second key part, with no
// separator. Prefixes are dropped in either case and anywhere in the text, not just in front:
// "0xab0xcdef0123" counts as "abcdef0123".
TEST(AsymmetricKey, CrcIgnoresHexPrefixes) {
  AsymmetricConfData plain;
  plain.module = "abcdef0123";
  plain.key2 = "10001";
  const std::string text = "abcdef012310001";
  // Widened to 64 bits, so a checksum with its top bit set stays positive.
  const int64_t expected = static_cast<int64_t>(
      crc32(0, reinterpret_cast<const Bytef*>(text.data()), static_cast<uInt>(text.size())));
  EXPECT_EQ(expected, IASymmetricEncryptAlgorithm::CalcCRC(plain));
  const std::pair<const char*, const char*> rows[] = {
      {"0xabcdef0123", "10001"}, {"0Xabcdef0123", "0x10001"}, {"0xab0xcdef0123", "0X10001"}};
  for (const auto& row : rows) {
    AsymmetricConfData prefixed;
    prefixed.module = row.first;
    prefixed.key2 = row.second;
    EXPECT_EQ(expected, IASymmetricEncryptAlgorithm::CalcCRC(prefixed)) << row.first;
  }
}

// The real store in a fresh file, counting writes so the rules can say when
// the store is left alone.
class CountingKeyStore : public AsymmetricKeyStore {
 public:
  // Both members exist before this body runs, so the folder is there when the file is created.
  CountingKeyStore() { EXPECT_TRUE(db_.CreateDBFile(dir_.Append("key_conf.db"))); }

  bool WriteConf(const AsymmetricConfData& record) override {
    // Counts attempts, including any that the database refuses.
    ++writes;
    return db_.WriteConf(record);
  }
  bool QueryConf(int32_t index, AsymmetricConfData& out) override {
    return db_.QueryConf(index, out);
  }
  // Reads past the algorithm under test, to see what is really in the file. A missing row fails
  // the test and yields a default record.
  AsymmetricConfData Row(int32_t index) {
    AsymmetricConfData row;
    EXPECT_TRUE(db_.QueryConf(index, row)) << "no row " << index;
    return row;
  }
  // Goes straight to the database, so rows a test prepares are not counted in `writes`.
  void Put(const AsymmetricConfData& record) {
    ASSERT_TRUE(db_.WriteConf(record));
  }

  int writes = 0;

 private:
  // Declared before the database, so it is destroyed after it and the file is closed first.
  testing_support::ScopedTempDir dir_;
  AsymmetricConfDB db_;
};

// Builds an expected record. The checksum comes last because it is computed from the modulus and
// second key part set above it.
AsymmetricConfData Row(int32_t index, const std::string& module, const std::string& key2,
                       int32_t version) {
  AsymmetricConfData row;
  row.algorithm_index = index;
  row.module = module;
  row.key2 = key2;
  row.version = version;
  row.crc32 = IASymmetricEncryptAlgorithm::CalcCRC(row);
  return row;
}

// Compares field by field, so a failure names the field that differs.
void ExpectSameRow(const AsymmetricConfData& expected, const AsymmetricConfData& actual) {
  EXPECT_EQ(expected.algorithm_index, actual.algorithm_index);
  EXPECT_EQ(expected.module, actual.module);
  EXPECT_EQ(expected.key2, actual.key2);
  EXPECT_EQ(expected.version, actual.version);
  EXPECT_EQ(expected.crc32, actual.crc32);
  EXPECT_EQ(expected.ext, actual.ext);
}

// With neither a configured nor a stored key, Init falls back to a built-in one chosen by
// algorithm and by `use_test`, at version 0. Each row gets a fresh store, as Init also writes its
// choice there and the next row would otherwise find it.
TEST(AsymmetricKey, EmptyStoreTakesTheBuiltInKeyOfEachAlgorithm) {
  struct Expect {
    ASymmetricEncryptAlgorithmIndex index;
    bool use_test;
    AsymmetricConfData row;
  } rows[] = {
      {kASymmetricRSA, false, Row(1, kDefaultOnlineRSAModule, "10001", 0)},
      {kASymmetricRSA, true, Row(1, kDefaultTestRSAModule, "10001", 0)},
      {kASymmetricSM2, false, Row(2, kDefaultOnlineSM2X, kDefaultOnlineSM2Y, 0)},
      {kASymmetricSM2, true, Row(2, kDefaultTestSM2X, kDefaultTestSM2Y, 0)},
  };
  for (const Expect& expect : rows) {
    CountingKeyStore store;
    AsymmetricKeySetting setting;
    setting.use_test = expect.use_test;
    auto algorithm = std::static_pointer_cast<ASymmetricEncryptAlgorithmBase>(
        IASymmetricEncryptAlgorithm::MakeSharedAlgorithm(expect.index));
    ASSERT_TRUE(algorithm->Init(setting, &store));
    ExpectSameRow(expect.row, store.Row(expect.index));
    ExpectSameRow(expect.row, algorithm->GetConfData());
    EXPECT_EQ(0, algorithm->GetKeyVersion());
  }
}

TEST(AsymmetricKey, OneAlgorithmNeverTakesAnotherAlgorithmsKey) {
  // Two cores of one process, one on RSA and one on SM2, both unconfigured:
  // each keys itself from its own built-in key whichever starts first.
  CountingKeyStore store;
  const AsymmetricKeySetting setting;
  auto rsa = std::static_pointer_cast<ASymmetricEncryptAlgorithmBase>(
      IASymmetricEncryptAlgorithm::MakeSharedAlgorithm(kASymmetricRSA));
  auto sm2 = std::static_pointer_cast<ASymmetricEncryptAlgorithmBase>(
      IASymmetricEncryptAlgorithm::MakeSharedAlgorithm(kASymmetricSM2));
  // Both algorithms share one store and one setting, and RSA goes first so that its row is already
  // there when SM2 looks for its own.
  ASSERT_TRUE(rsa->Init(setting, &store));
  ASSERT_TRUE(sm2->Init(setting, &store));
  EXPECT_EQ(kDefaultOnlineSM2X, sm2->GetConfData().module);
  EXPECT_EQ(kDefaultOnlineRSAModule, rsa->GetConfData().module);
  // The shared setting must stay empty. If Init filled in the RSA key, SM2 would take it for a
  // configured key.
  EXPECT_TRUE(setting.module.empty());
  std::string cipher;
  EXPECT_TRUE(sm2->Encrypt("key", cipher));
  EXPECT_TRUE(rsa->Encrypt("key", cipher));
}

// The higher version wins. On equal versions a differing configured key replaces the stored one,
// and an identical key causes no write. Configured version 0 loses to stored version 3, while
// version 4 beats it and costs one write. Nothing is encrypted here, so short made-up moduli will
// do.
TEST(AsymmetricKey, StoreRules) {
  const AsymmetricConfData builtin = Row(1, kDefaultOnlineRSAModule, "10001", 0);
  const AsymmetricConfData pushed = Row(1, "c0ffee", "10001", 3);
  const AsymmetricConfData configured = Row(1, "abcdef", "10001", 0);
  struct Case {
    const char* name;
    AsymmetricConfData stored;
    AsymmetricKeySetting setting;
    AsymmetricConfData expected;
    int writes;
  } cases[] = {
      {"stored newer version wins over the built-in key", pushed, {}, pushed, 0},
      {"stored newer version wins over a configured key", pushed, {"abcdef", "10001", 0, false},
       pushed, 0},
      {"same version, same key: kept", builtin, {}, builtin, 0},
      {"same version, other key: configured overwrites", builtin, {"abcdef", "10001", 0, false},
       configured, 1},
      {"configured newer version overwrites", pushed, {"abcdef", "10001", 4, false},
       Row(1, "abcdef", "10001", 4), 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CountingKeyStore store;
    store.Put(c.stored);
    ASymmetricEncryptAlgorithm_RSA rsa;
    ASSERT_TRUE(rsa.Init(c.setting, &store));
    // An unneeded rewrite would leave the same row behind, so only the count can reveal it.
    EXPECT_EQ(c.writes, store.writes);
    ExpectSameRow(c.expected, rsa.GetConfData());
    // The algorithm and the store must agree after Init, whichever side won.
    ExpectSameRow(c.expected, store.Row(1));
    EXPECT_EQ(c.expected.version, rsa.GetKeyVersion());
  }
}

TEST(AsymmetricKey, UpdateTakesThePushedKeyAndSaveStoresIt) {
  TestKeyPair first, second;
  ASSERT_TRUE(linkcrypto_test::MakeRsaKeyPair(1024, first));
  ASSERT_TRUE(linkcrypto_test::MakeRsaKeyPair(1024, second));
  CountingKeyStore store;
  ASymmetricEncryptAlgorithm_RSA rsa;
  ASSERT_TRUE(rsa.Init({first.public_a, first.public_b, 0, false}, &store));
  std::string cipher, plain;
  ASSERT_TRUE(rsa.Encrypt("abc", cipher));
  ASSERT_TRUE(linkcrypto_test::RsaDecryptBlock(first, cipher, plain));

  AsymmetricConfData update = Row(1, second.public_a, second.public_b, 7);
  // Cleared to show that UpDate computes the checksum itself and doesn't copy the one it is given.
  update.crc32 = 0;  // recomputed
  // UpDate returns the version now in use, here the 7 of the new record.
  EXPECT_EQ(7, rsa.UpDate(update));
  EXPECT_EQ(7, rsa.GetKeyVersion());
  EXPECT_EQ(IASymmetricEncryptAlgorithm::CalcCRC(update), rsa.GetConfData().crc32);
  ASSERT_TRUE(rsa.Encrypt("abc", cipher));
  ASSERT_TRUE(linkcrypto_test::RsaDecryptBlock(second, cipher, plain));
  EXPECT_EQ("abc", plain);
  // UpDate changes the key in memory, and Save brings the stored row in line with it, so the
  // checks below read the store.
  ASSERT_TRUE(rsa.Save());
  EXPECT_EQ(7, store.Row(1).version);
  EXPECT_EQ(second.public_a, store.Row(1).module);
}

TEST(AsymmetricKey, StoreKeepsOneRowPerAlgorithmAcrossReopening) {
  testing_support::ScopedTempDir dir;
  const std::string path = dir.Append("key_conf.db");
  {
    // The block ends the first database object before the file is loaded again, so the later reads
    // come from disk.
    AsymmetricConfDB db;
    ASSERT_TRUE(db.CreateDBFile(path));
    // A query without a result must leave the caller's record as it was, so the fields set here
    // have to survive it.
    AsymmetricConfData untouched = Row(9, "keep", "me", 5);
    EXPECT_FALSE(db.QueryConf(1, untouched));
    EXPECT_EQ("keep", untouched.module);
    ASSERT_TRUE(db.WriteConf(Row(1, "aa", "10001", 1)));
    // A second write for index 1 replaces the row: after reopening, "bb" with version 2 is found.
    ASSERT_TRUE(db.WriteConf(Row(1, "bb", "10001", 2)));
    // Quotes and SQL words in a value must be stored as plain text. Reading the row back unchanged
    // also shows that the table is still there.
    ASSERT_TRUE(db.WriteConf(Row(2, "x'; DROP TABLE conf_data; --", "yy", 0)));
  }
  AsymmetricConfDB db;
  ASSERT_TRUE(db.Load(path));
  AsymmetricConfData row;
  ASSERT_TRUE(db.QueryConf(1, row));
  ExpectSameRow(Row(1, "bb", "10001", 2), row);
  ASSERT_TRUE(db.QueryConf(2, row));
  EXPECT_EQ("x'; DROP TABLE conf_data; --", row.module);
  ASSERT_TRUE(db.ClearConf());
  EXPECT_FALSE(db.QueryConf(1, row));
}

TEST(AsymmetricKey, UnopenableStoreStillGivesTheConfiguredKey) {
  testing_support::ScopedTempDir dir;
  AsymmetricConfDB db;
  // The parent folders don't exist, so the file can't be created, and the object stays usable but
  // invalid: its writes return false.
  EXPECT_FALSE(db.CreateDBFile(dir.Append("missing/folder/key_conf.db")));
  EXPECT_FALSE(db.IsValid());
  EXPECT_FALSE(db.WriteConf(Row(1, "aa", "10001", 1)));
  ASymmetricEncryptAlgorithm_RSA rsa;
  // A store that can't be read or written doesn't stop Init, which falls back to the built-in key.
  // Save still reports the failure.
  ASSERT_TRUE(rsa.Init(AsymmetricKeySetting(), &db));
  EXPECT_EQ(kDefaultOnlineRSAModule, rsa.GetConfData().module);
  EXPECT_FALSE(rsa.Save());
}

TEST(AsymmetricKey, OlderRsaStoreAndHelpers) {
  base::AtExitManager exit_manager;
  testing_support::ScopedTempDir dir;
  // Points the older functions at an empty folder, so they neither find nor change a key saved
  // elsewhere.
  base::extension::SetLocalAppDataDir(dir.path());
  PrivateServerSetting* setting = PrivateServerSetting::GetInstance();
  setting->private_flag_ = false;

  std::string module;
  int version = -1;
  ReadRSAConfig(module, version);
  // With nothing saved, the built-in modulus comes back with "00" in front: 2 + 256 = 258 hex
  // digits, at version 0.
  EXPECT_EQ(std::string("00") + kDefaultOnlineRSAModule, module);
  EXPECT_EQ(258u, module.size());
  EXPECT_EQ(0, version);

  // This older checksum covers the modulus followed by the version in decimal, so "abc" and 5 are
  // hashed as the four bytes "abc5".
  const std::string text = "abc5";
  EXPECT_EQ(static_cast<int64_t>(crc32(0, reinterpret_cast<const Bytef*>(text.data()), 4)),
            RSAConfig::CalcCRC("abc", 5));

  TestKeyPair pair;
  ASSERT_TRUE(linkcrypto_test::MakeRsaKeyPair(1024, pair));
  SaveRSAConfig(pair.public_a, 5);
  ReadRSAConfig(module, version);
  EXPECT_EQ(pair.public_a, module);
  EXPECT_EQ(5, version);

  // A private setting of a newer version wins over the stored key.
  setting->private_flag_ = true;
  // Version 6 beats the 5 saved above.
  setting->nego_key_enca_key_parta_ = "abcdef";
  setting->nego_key_enca_key_version_ = 6;
  ReadRSAConfig(module, version);
  EXPECT_EQ("abcdef", module);
  EXPECT_EQ(6, version);
  // The setting object and the data folder are shared by the whole process, so both are put back
  // for the tests that follow.
  setting->private_flag_ = false;
  setting->nego_key_enca_key_parta_.clear();
  setting->nego_key_enca_key_version_ = 0;
  base::extension::SetLocalAppDataDir(std::string());
}

// Unlike the algorithm class, this helper fills each block as far as the modulus allows: 256 - 11
// = 245 bytes. So 300 bytes split into 245 + 55, still two blocks.
TEST(AsymmetricKey, OlderRsaHelperUsesWholeModulusChunks) {
  TestKeyPair pair;
  ASSERT_TRUE(linkcrypto_test::MakeRsaKeyPair(2048, pair));
  const std::string plain = Pattern(300);
  std::string cipher, first, second;
  ASSERT_TRUE(RSAEncrypt(plain, pair.public_a, cipher));
  ASSERT_EQ(2u * 256, cipher.size());
  ASSERT_TRUE(linkcrypto_test::RsaDecryptBlock(pair, cipher.substr(0, 256), first));
  ASSERT_TRUE(linkcrypto_test::RsaDecryptBlock(pair, cipher.substr(256), second));
  EXPECT_EQ(245u, first.size());
  EXPECT_EQ(plain, first + second);
  // An empty modulus must fail and also clear the ciphertext left from the successful call.
  EXPECT_FALSE(RSAEncrypt(plain, "", cipher));
  EXPECT_EQ("", cipher);
}

}  // namespace
}  // namespace core
}  // namespace base
