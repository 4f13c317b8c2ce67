// The upgrader: off without a server and a publisher key; a newer version is
// downloaded and offered only when its signature checks out; installing
// verifies again and unpacks into a staging folder first.
#include <memory>

#include <gtest/gtest.h>

#include <openssl/evp.h>

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>

#include "client_test_support.h"
#include "quarn/live_http.h"
#include "quarn/upgrade_archive.h"
#include "quarn/vesk_upgrater.h"

namespace {

// A publisher key pair made for the test.
class Publisher {
 public:
  // Makes a new Ed25519 pair for each object, so two publishers never share a key. key_ takes
  // ownership only after generation succeeded; the context is released when the constructor ends.
  Publisher() : key_(nullptr, &EVP_PKEY_free) {
    EVP_PKEY* key = nullptr;
    std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> ctx(EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr),
                                                                      &EVP_PKEY_CTX_free);
    if (ctx && EVP_PKEY_keygen_init(ctx.get()) == 1 && EVP_PKEY_keygen(ctx.get(), &key) == 1) key_.reset(key);
  }
  QString PublicKey() const {
    // A raw Ed25519 public key is 32 bytes, which makes 44 characters of base64. `size` passes the
    // room in and brings the written length back.
    QByteArray raw(32, '\0');
    size_t size = raw.size();
    EVP_PKEY_get_raw_public_key(key_.get(), reinterpret_cast<unsigned char*>(raw.data()), &size);
    return QString::fromLatin1(raw.toBase64());
  }
  QByteArray Sign(const QByteArray& data) const {
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    // An Ed25519 signature is 64 bytes whatever the length of the data.
    QByteArray signature(64, '\0');
    size_t size = signature.size();
    // No digest is named because Ed25519 does its own hashing; for the same reason the data is
    // signed in one call instead of being fed in parts.
    EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key_.get());
    EVP_DigestSign(ctx.get(), reinterpret_cast<unsigned char*>(signature.data()), &size,
                   reinterpret_cast<const unsigned char*>(data.constData()), data.size());
    return signature;
  }

 private:
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key_;
};

// Two local servers play the publisher's side: one names the release, the other holds the archive.
// The settings under test are environment variables and a version shared by the process, so they
// are reset around each case.
class Upgrader : public testing::Test {
 protected:
  // Starts without server and key, so a case has to switch on what it needs. Version 3.2.0 is
  // older than the 9.1.0 that Serve announces.
  void SetUp() override {
    qunsetenv("VORLIN_UPGRADE_URL");
    qunsetenv("VORLIN_UPGRADE_PUBLIC_KEY");
    LiveHttpData::SetVersion("3.2.0");
  }
  // The same reset keeps a case's key, server address or raised version from reaching the next
  // one.
  void TearDown() override { SetUp(); }

  // Serves a release of `archive` signed with `signature`.
  void Serve(const QByteArray& archive, const QByteArray& signature) {
    // The signature comes in separately from the archive, so a case can pair bytes with a
    // signature that does not belong to them. The key is left to the case; only the server address
    // is set here.
    archive_server_.reply_body = archive;
    release_server_.reply_body = QJsonDocument(QJsonObject{{"version", "9.1.0"},
                                                           {"url", archive_server_.BaseUrl() + "pkg.zip"},
                                                           {"signature", QString::fromLatin1(signature.toBase64())}})
                                     .toJson(QJsonDocument::Compact);
    qputenv("VORLIN_UPGRADE_URL", release_server_.BaseUrl().toUtf8());
  }

  // Runs a check until it has ended; true when it offered the archive.
  bool Check(VeskUpgrater* upgrader) {
    // Both spies are attached before the check starts, since it may end inside the call. In that
    // case `finished` is already filled and waiting would run into the time limit.
    QSignalSpy offered(upgrader, &VeskUpgrater::NewVersionFileAvailableSignal);
    QSignalSpy finished(upgrader, &VeskUpgrater::CheckFinishedSignal);
    upgrader->CheckUpgrate();
    // A guard only: every check says when it ends.
    if (finished.isEmpty() && !finished.wait(30000)) {
      ADD_FAILURE() << "the check never ended";
      return false;
    }
    EXPECT_EQ(finished.count(), 1);
    // The flag sent at the end has to agree with whether an offer was made.
    EXPECT_EQ(finished.first().at(0).toBool(), offered.count() > 0);
    // Copied out because the spies end with this function.
    offered_version_ = offered.isEmpty() ? QString() : offered.first().at(0).toString();
    return offered.count() > 0;
  }

  // The version the last check's offer named.
  QString offered_version_;
  Publisher publisher_;
  client_test::ScriptedHttpServer release_server_;
  client_test::ScriptedHttpServer archive_server_;
};

TEST_F(Upgrader, StaysOffWithoutServerOrKey) {
  VeskUpgrater upgrader("vorlin/mac", "vorlin_mac.php", nullptr);
  // The signature is right, so the missing key alone keeps this check from offering anything.
  Serve("zip", publisher_.Sign("zip"));
  EXPECT_FALSE(Check(&upgrader));  // a server but no key
  qunsetenv("VORLIN_UPGRADE_URL");
  qputenv("VORLIN_UPGRADE_PUBLIC_KEY", publisher_.PublicKey().toLatin1());
  EXPECT_FALSE(Check(&upgrader));  // a key but no server
  // The first check knew the server's address, so an empty list shows that it stopped before
  // asking for the release, not just before the offer.
  EXPECT_TRUE(release_server_.requests.isEmpty());
  EXPECT_TRUE(upgrader.download_file.isEmpty());
}

TEST_F(Upgrader, SignedArchiveIsOfferedWithProgress) {
  const QByteArray archive(200000, 'z');
  Serve(archive, publisher_.Sign(archive));
  qputenv("VORLIN_UPGRADE_PUBLIC_KEY", publisher_.PublicKey().toLatin1());
  VeskUpgrater upgrader("vorlin/mac", "vorlin_mac.php", nullptr);
  QSignalSpy progress(&upgrader, &VeskUpgrater::UpgratDownloadProgressSignal);
  ASSERT_TRUE(Check(&upgrader));
  EXPECT_EQ(offered_version_, "9.1.0");
  ASSERT_FALSE(release_server_.requests.isEmpty());
  // The path joins the two constructor arguments, and the version is the one from SetUp. The space
  // at the end closes the request target, so a further parameter would fail the match.
  EXPECT_TRUE(release_server_.requests.first().head.startsWith("GET /vorlin/mac/vorlin_mac.php?version=3.2.0 "));
  ASSERT_FALSE(progress.isEmpty());
  EXPECT_DOUBLE_EQ(progress.last().at(0).toDouble(), 100.0);
  QFile file(upgrader.download_file);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(file.readAll(), archive);
}

TEST_F(Upgrader, ForgedOrOldReleasesAreNotOffered) {
  qputenv("VORLIN_UPGRADE_PUBLIC_KEY", publisher_.PublicKey().toLatin1());
  VeskUpgrater upgrader("vorlin/mac", "vorlin_mac.php", nullptr);
  const QByteArray archive = "archive bytes";
  // A valid signature made with a key other than the configured one.
  Publisher stranger;
  Serve(archive, stranger.Sign(archive));
  EXPECT_FALSE(Check(&upgrader));
  // The right key this time, but the signature covers the bytes without "tampered".
  Serve(archive + "tampered", publisher_.Sign(archive));
  EXPECT_FALSE(Check(&upgrader));
  EXPECT_TRUE(upgrader.download_file.isEmpty());
  // Now the client already has the announced version. Archive and signature match, so the version
  // is the one reason left to refuse.
  LiveHttpData::SetVersion("9.1.0");
  Serve(archive, publisher_.Sign(archive));
  // Earlier checks may have fetched the archive, so the count is compared before and after: an
  // equal count shows that no download was started.
  const int downloads = archive_server_.requests.size();
  EXPECT_FALSE(Check(&upgrader));
  EXPECT_EQ(archive_server_.requests.size(), downloads);
}

TEST_F(Upgrader, InstallVerifiesAgainAndStagesBeforeCopying) {
  qputenv("VORLIN_UPGRADE_PUBLIC_KEY", publisher_.PublicKey().toLatin1());
  QTemporaryDir dir;
  const QString archive = dir.filePath("upgrade.zip");
  const QString install = dir.filePath("install");
  ASSERT_TRUE(client_test::WriteZip(archive, {{"bin/VorlinDesk", "new binary"}, {"readme.txt", "hi"}}));
  QFile file(archive);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray bytes = file.readAll();
  file.close();
  // InstallUpgrade gets no signature argument; it is put where SignaturePath says, as base64 text.
  QFile signature(quarn::SignaturePath(archive));
  ASSERT_TRUE(signature.open(QIODevice::WriteOnly));
  signature.write(publisher_.Sign(bytes).toBase64());
  // Closing writes out the buffered signature before the installer reads it.
  signature.close();

  ASSERT_TRUE(quarn::InstallUpgrade(archive, install));
  QFile installed(install + "/bin/VorlinDesk");
  ASSERT_TRUE(installed.open(QIODevice::ReadOnly));
  EXPECT_EQ(installed.readAll(), "new binary");
  EXPECT_FALSE(QDir(archive + ".staging").exists());

  // Replaced on disk after the download: nothing installed.
  const QString install2 = dir.filePath("install2");
  ASSERT_TRUE(client_test::WriteZip(dir.filePath("other.zip"), {{"bin/VorlinDesk", "evil"}}));
  // QFile::copy does not overwrite, so the old archive has to go first. The signature file stays
  // and still belongs to the old bytes, which is why the install must fail.
  QFile::remove(archive);
  QFile::copy(dir.filePath("other.zip"), archive);
  EXPECT_FALSE(quarn::InstallUpgrade(archive, install2));
  // Not even the target folder may appear, and the next part relies on that when it uses install2
  // again.
  EXPECT_FALSE(QDir(install2).exists());

  // Signed, but with an entry that leaves the folder: nothing installed.
  const QString escaping = dir.filePath("escaping.zip");
  ASSERT_TRUE(client_test::WriteZip(escaping, {{"ok.txt", "ok"}, {"../escape.txt", "bad"}}));
  QFile escaping_file(escaping);
  ASSERT_TRUE(escaping_file.open(QIODevice::ReadOnly));
  QFile escaping_signature(quarn::SignaturePath(escaping));
  ASSERT_TRUE(escaping_signature.open(QIODevice::WriteOnly));
  // Signed properly, so the refusal has to come from the entry's path and not from the signature
  // check.
  escaping_signature.write(publisher_.Sign(escaping_file.readAll()).toBase64());
  escaping_signature.close();
  EXPECT_FALSE(quarn::InstallUpgrade(escaping, install2));
  EXPECT_FALSE(QFile::exists(install2 + "/ok.txt"));
  // From a folder directly inside the temporary one, such as install2, "../escape.txt" would end
  // up here.
  EXPECT_FALSE(QFile::exists(dir.filePath("escape.txt")));
}

}  // namespace
