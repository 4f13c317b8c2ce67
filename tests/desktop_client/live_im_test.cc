#include <gtest/gtest.h>

#include <memory>

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "quarn/live_base_room_widget.h"
#include "quarn/live_im.h"
#include "quarn/log_handler.h"

namespace {

// The handler refuses what it cannot start (no app key, settings that are
// not JSON, a login before its start) without writing the token anywhere;
// only the known handler and room kinds exist.
TEST(QuarnIM, HandlerRefusesWhatItCannotStart) {
  QTemporaryDir folder;
  const QString previous = LogHandler::LogInstance()->LogFilePath();
  LogHandler::LogInstance()->SetLogFolder(folder.path());
  std::unique_ptr<LiveIM> handler(LiveIM::CreateIMHandler(kLiveIMSDKDefault, nullptr));
  ASSERT_NE(handler, nullptr);
  EXPECT_FALSE(handler->Login("accid", "secret-token"));
  EXPECT_FALSE(handler->Init("", folder.path()));
  qputenv("VORLIN_IM_SETTINGS", "{not json");
  EXPECT_FALSE(handler->Init("app-key", folder.path()));
  qunsetenv("VORLIN_IM_SETTINGS");
  EXPECT_FALSE(handler->Login("accid", "secret-token"));
  handler->Release();
  QFile log(LogHandler::LogInstance()->LogFilePath());
  ASSERT_TRUE(log.open(QIODevice::ReadOnly));
  const QByteArray text = log.readAll();
  EXPECT_TRUE(text.contains("im: login refused"));
  EXPECT_FALSE(text.contains("secret-token"));
  EXPECT_EQ(LiveIM::CreateIMHandler(7, nullptr), nullptr);
  EXPECT_EQ(LiveBaseRoomWidget::CreateRoomWidget(1, "10", nullptr), nullptr);
  if (!previous.isEmpty()) LogHandler::LogInstance()->SetLogFolder(QFileInfo(previous).path());
}

}  // namespace
