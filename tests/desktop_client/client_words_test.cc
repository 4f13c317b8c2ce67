// The client's Chinese texts as a student reads them: in Chinese words, with
// the right particles, for the texts whose first wording was wrong.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QRegularExpression>

#include "study_test_support.h"

namespace {

TEST(ClientWords, ChineseTextsReadRight) {
  study_test::ScopedChinese chinese;
  ASSERT_TRUE(chinese.loaded());
  struct Case {
    const char* context;
    const char* source;
    const char* wanted;
  };
  const Case cases[] = {
      {"VeskMainWidget", "im login failed", "聊天登录失败"},
      {"VeskMainWidget", "im get kicked,resean is %1", "聊天已被踢下线，原因：%1"},
      {"VeskStudyWidget", "Leaving your opinion will help us do better~", "留下你的观点有助于我们做得更好~"},
      {"VeskStudyWidget", "map is empty", "直播间信息为空，暂时无法进入"},
  };
  for (const Case& c : cases) {
    const QString shown = QCoreApplication::translate(c.context, c.source);
    EXPECT_EQ(shown, QString::fromUtf8(c.wanted)) << c.source;
    // No Latin word is left in them (the placeholder aside).
    EXPECT_FALSE(QString(shown).remove("%1").contains(QRegularExpression("[A-Za-z]"))) << c.source;
  }
}

}  // namespace
