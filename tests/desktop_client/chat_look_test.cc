// How the private-chat window and the live room's chat column look, measured
// on what they render and on their widgets' geometry: a reply box that shows
// itself, messages that keep clear of the header, members indented under
// their heading with their role and the user marked, and message rows that
// a resting pointer does not light up.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDateTime>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPlainTextEdit>

#include "quarn/live_im.h"
#include "quarn/live_p2p_chat_widget.h"
#include "quarn/live_room_chat_panel.h"
#include "quarn/yub_chatroom_json.h"
#include "shell_test_support.h"

namespace {

constexpr char kTeacher[] = "vorlin_teacher_li";
constexpr char kStudent[] = "vorlin_10086";

// The leftmost column in `rows` of `image` with ink (a dark pixel), or -1.
int LeftmostInk(const QImage& image, int top, int bottom) {
  for (int x = 0; x < image.width(); ++x)
    for (int y = qMax(0, top); y <= qMin(bottom, image.height() - 1); ++y)
      if (qGray(image.pixel(x, y)) < 140) return x;
  return -1;
}

void Settle() {
  for (int i = 0; i < 5; ++i) QApplication::processEvents();
}

TEST(P2PChatLook, ReplyBoxIsFramedWithAHintAndMessagesClearTheHeader) {
  LiveP2PChatWidget chat(nullptr);
  chat.resize(860, 600);
  chat.show();
  chat.ToggleChatting(kTeacher, QString::fromUtf8("李老师"));
  LiveIMMessageData message;
  message.id = "look-1";
  message.peer = kTeacher;
  message.from = kTeacher;
  message.body = "hello";
  message.time = QDateTime::currentMSecsSinceEpoch();
  ASSERT_TRUE(QMetaObject::invokeMethod(&chat, "OnMessage", Qt::DirectConnection, Q_ARG(LiveIMMessageData, message)));
  Settle();

  // The same hint as the live room's line.
  LiveRoomChatPanel room(nullptr);
  EXPECT_FALSE(chat.ReplyEdit()->placeholderText().isEmpty());
  EXPECT_EQ(chat.ReplyEdit()->placeholderText(), room.Input()->placeholderText());

  // A border on every side of the box, not a white field on white.
  const QImage box = chat.ReplyEdit()->grab().toImage();
  const int middle_y = box.height() / 2, middle_x = box.width() / 2;
  for (const QPoint& edge : {QPoint(0, middle_y), QPoint(box.width() - 1, middle_y), QPoint(middle_x, 0),
                             QPoint(middle_x, box.height() - 1)})
    EXPECT_LT(qGray(box.pixel(edge)), 235) << edge.x() << "," << edge.y();
  const QWidget* panel = chat.ReplyEdit()->parentWidget();
  EXPECT_GE(chat.ReplyEdit()->geometry().left(), 8);
  EXPECT_LE(chat.ReplyEdit()->geometry().right(), panel->width() - 9);

  // The first message starts well below the header's rule.
  const QLabel* header = chat.findChild<QLabel*>("p2pPeerName");
  ASSERT_TRUE(header);
  const int header_bottom = header->mapTo(&chat, QPoint(0, header->height())).y();
  QListWidget* list = chat.MessageList();
  ASSERT_GT(list->count(), 0);
  const QRect first = list->visualItemRect(list->item(0));
  const int first_top = list->viewport()->mapTo(&chat, first.topLeft()).y();
  EXPECT_GE(first_top - header_bottom, 8);
}

TEST(LiveRoomLook, MemberRolesComeFromTheRoomOrTheMembersExtension) {
  struct Case {
    QJsonObject member;
    LiveRoomRole role;
  };
  const Case cases[] = {
      {{{"account_id", "a"}, {"type", 1}}, LiveRoomRole::kTeacher},
      {{{"account_id", "a"}, {"type", 2}}, LiveRoomRole::kAssistant},
      {{{"account_id", "a"}, {"type", 0}, {"ext", R"({"role":"teacher"})"}}, LiveRoomRole::kTeacher},
      {{{"account_id", "a"}, {"ext", R"({"role":"assistant"})"}}, LiveRoomRole::kAssistant},
      {{{"account_id", "a"}, {"type", 0}}, LiveRoomRole::kStudent},
      {{{"account_id", "a"}, {"ext", "not json"}}, LiveRoomRole::kStudent},
      {{{"account_id", "a"}, {"ext", R"({"role":"headmaster"})"}}, LiveRoomRole::kStudent},
  };
  for (const Case& c : cases) {
    LiveRoomMember read;
    ASSERT_TRUE(yub_chatroom_json::ReadMember(c.member, &read));
    EXPECT_EQ(read.role, c.role) << QJsonDocument(c.member).toJson().toStdString();
  }
}

TEST(LiveRoomLook, MembersAreIndentedWithTheirRoleAndTheUserMarked) {
  LiveRoomChatPanel panel(nullptr);
  panel.resize(360, 700);
  panel.show();
  panel.SetOwnAccount(kStudent);
  panel.SetMembers({{kStudent, QString::fromUtf8("演示学员"), false, LiveRoomRole::kStudent},
                    {kTeacher, QString::fromUtf8("李老师"), false, LiveRoomRole::kTeacher},
                    {"vorlin_assistant_zhao", QString::fromUtf8("赵助教"), false, LiveRoomRole::kAssistant}});
  Settle();

  QListWidget* members = panel.MemberList();
  ASSERT_EQ(members->count(), 3);
  // The teacher first, then the assistant, then the students; the user marked.
  EXPECT_EQ(members->item(0)->text(), QString::fromUtf8("李老师  ·  老师"));
  EXPECT_EQ(members->item(1)->text(), QString::fromUtf8("赵助教  ·  助教"));
  EXPECT_EQ(members->item(2)->text(), QString::fromUtf8("演示学员  ·  学员（我）"));

  // Names start to the right of their heading's text.
  const QImage shot = panel.grab().toImage();
  QLabel* heading = nullptr;
  for (QLabel* label : panel.findChildren<QLabel*>("roomChatHeading"))
    if (label->text() == QString::fromUtf8("成员")) heading = label;
  ASSERT_TRUE(heading);
  const QRect heading_rect(heading->mapTo(&panel, QPoint(0, 0)), heading->size());
  const int heading_left = LeftmostInk(shot, heading_rect.top(), heading_rect.bottom());
  const QRect row = members->visualItemRect(members->item(0));
  const QPoint row_top = members->viewport()->mapTo(&panel, row.topLeft());
  const int name_left = LeftmostInk(shot, row_top.y(), row_top.y() + row.height() - 1);
  ASSERT_GE(heading_left, 0);
  ASSERT_GE(name_left, 0);
  EXPECT_GE(name_left - heading_left, 10) << "heading at " << heading_left << ", names at " << name_left;
}

TEST(LiveRoomLook, APointerRestingOnTheLastMessageDoesNotLightItUp) {
  LiveRoomChatPanel panel(nullptr);
  panel.resize(360, 700);
  panel.show();
  for (int i = 0; i < 3; ++i) {
    LiveRoomMessage message;
    message.id = QString("m%1").arg(i);
    message.from = kTeacher;
    message.from_nick = QString::fromUtf8("李老师");
    message.body = QString("line %1").arg(i);
    panel.AppendMessage(message);
  }
  Settle();
  QListWidget* list = panel.MessageList();
  QWidget* viewport = list->viewport();
  const QRect last = list->visualItemRect(list->item(list->count() - 1));
  const QPoint at(last.right() - 10, last.center().y());
  QHoverEvent hover(QEvent::HoverEnter, at, QPoint(-1, -1));
  QApplication::sendEvent(viewport, &hover);
  QMouseEvent move(QEvent::MouseMove, at, viewport->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(viewport, &move);
  Settle();
  // The row's empty right part stays the list's white.
  const QImage shot = viewport->grab().toImage();
  for (int y = last.top() + 2; y < last.bottom() - 1; ++y)
    EXPECT_EQ(shot.pixelColor(last.right() - 4, y).name(), "#ffffff") << "row pixel at y " << y;
}

}  // namespace
