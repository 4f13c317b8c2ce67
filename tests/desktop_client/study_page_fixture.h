/*
 * Drives one study page against a loopback course service and records what the page gives out: its
 * signals in lists and counters, its opened links in the URL catcher. SetUp points the page at a
 * temporary cache folder and at the server before a test makes it ask for anything. A test then
 * triggers a request, passes a body built by Ok or Details to Answer, and reads the records once
 * the page is quiet.
 */
#ifndef TESTS_DESKTOP_CLIENT_STUDY_PAGE_FIXTURE_H_
#define TESTS_DESKTOP_CLIENT_STUDY_PAGE_FIXTURE_H_

#include <memory>

#include <gtest/gtest.h>

#include <QDesktopServices>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QUrl>

#include "quarn/common_application.h"
#include "study_page_probe.h"
#include "study_test_support.h"

namespace study_test {

// Catches what the page hands to the system browser.
class UrlCatcher : public QObject {
  Q_OBJECT

 public:
  UrlCatcher() {
    // Qt looks the method up by this name when a link is opened, so Open has to stay a slot taking
    // a QUrl.
    QDesktopServices::setUrlHandler("http", this, "Open");
    QDesktopServices::setUrlHandler("https", this, "Open");
    QDesktopServices::setUrlHandler("file", this, "Open");
    QDesktopServices::setUrlHandler("ftp", this, "Open");
  }
  ~UrlCatcher() override {
    // Handlers are registered for the whole process, so this list must match the schemes set in
    // the constructor.
    for (const char* scheme : {"http", "https", "file", "ftp"}) QDesktopServices::unsetUrlHandler(scheme);
  }

  QStringList urls;

 public slots:
  void Open(const QUrl& url) { urls << url.toString(); }
};

// The study page against a held loopback course service, with every signal
// to the main window recorded.
class StudyPageFixture : public testing::Test {
 protected:
  struct Live {
    QString room_id;
    QString map;
    QString lesson_id;
    bool interact;
  };

  void SetUp() override {
    ASSERT_TRUE(cache_.isValid());
    // The unchecked cast holds because the test program's application object is a
    // CommonApplication.
    static_cast<CommonApplication*>(qApp)->cache_folder = cache_.path() + "/";
    page_ = std::make_unique<VeskStudyWidget>(nullptr);
    page_->resize(1100, 700);
    page_->SetCourseServiceBase(server_.BaseUrl() + "course/");
    QObject::connect(page_.get(), &VeskStudyWidget::ShowToastSignal,
                     [this](const QString& text, int) { toasts_ << text; });
    QObject::connect(page_.get(), &VeskStudyWidget::LoginAgainSignal, [this] { ++login_again_; });
    QObject::connect(page_.get(), &VeskStudyWidget::ShowLoadingSignal,
                     [this](const QString& text) { loading_ << text; });
    QObject::connect(page_.get(), &VeskStudyWidget::HideLoadingSignal, [this] { ++hide_loading_; });
    QObject::connect(page_.get(), &VeskStudyWidget::SelectLiveSignal,
                     [this](const QString& room, const QMap<QString, QString>& map, const QString& lesson, bool on) {
                       lives_.append({room, map.value("map"), lesson, on});
                     });
    // The signal carries a non-const reference; append stores a copy, so later changes to the
    // page's list leave the record alone.
    QObject::connect(page_.get(), &VeskStudyWidget::ShowServiceGroupSignal,
                     [this](QStringList& groups) { service_groups_.append(groups); });
  }

  void TearDown() override {
    // The recorders are declared after page_ and would be destroyed before it, so the page goes
    // first, while its lambdas still have lists to write to. Settle then runs the deletions it
    // queued.
    page_.reset();
    Settle();
  }

  VeskStudyWidget* page() { return page_.get(); }

  // Waits for request `i`, answers it with `reply` and waits until the page
  // handled it (and what it asked for next has arrived).
  void Answer(int i, const QJsonObject& reply) {
    // Requests count from 0, so answering request 2 needs three arrivals. A failed assertion
    // leaves this helper only, not the calling test.
    ASSERT_TRUE(server_.WaitForRequests(i + 1));
    server_.AnswerAndSettle(i, QJsonDocument(reply).toJson(QJsonDocument::Compact));
  }
  static QJsonObject Ok(const QJsonValue& data) {
    return QJsonObject{{"flag", "1"}, {"login_status", 1}, {"infos", "ok"}, {"data", data}};
  }
  // A details reply of a course with lessons, with overrides.
  static QJsonObject Details(const QString& id, const QJsonObject& overrides = {}) {
    QJsonObject data{{"id", id},           {"title", "Course " + id},  {"subtitle", "Sub"},
                     {"lesson_num", "12"}, {"source_id", "0"},         {"image", ""},
                     {"first_course_start_time", "2026-09-01"},        {"course_validity", "0"},
                     {"course_monthly", "365"}, {"qq_group", "123"},   {"is_expired", "0"}};
    // insert replaces an existing key, so {"is_expired", "1"} wins over the "0" above, and an
    // unknown key is added.
    for (auto it = overrides.begin(); it != overrides.end(); ++it) data.insert(it.key(), it.value());
    return Ok(data);
  }
  // An index past the end gives an empty path.
  QString Path(int i) const { return server_.requests.value(i).path; }

  QTemporaryDir cache_;
  HeldHttpServer server_;
  UrlCatcher catcher_;
  std::unique_ptr<VeskStudyWidget> page_;
  QStringList toasts_;
  QStringList loading_;
  QList<Live> lives_;
  QList<QStringList> service_groups_;
  int hide_loading_ = 0;
  int login_again_ = 0;
};

}  // namespace study_test

#endif  // TESTS_DESKTOP_CLIENT_STUDY_PAGE_FIXTURE_H_
