// Partner-account login: the return URL, the dialog with its request
// header, login by sid, and binding in its two modes.
#include <memory>

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QSignalSpy>
#include <QUrl>

#include "account_service.h"
#include "account_test_support.h"
#include "quarn/live_http.h"
#include "quarn/style_controls.h"
#include "shell/application.h"
#include "shell/client_constants.h"
#include "shell/vesk_login_line_edit.h"
#include "shell/vesk_login_web_widget.h"
#include "shell/vesk_login_widget.h"
#include "shell/vesk_verification_code_label.h"
#include "shell_test_support.h"

namespace {

using Form = QMap<QString, QString>;

// Taken from the client's own constant, so the URLs built in these tests follow the configured
// product site.
QString ProductHost() { return QUrl(kProductSiteBaseUrl).host(); }

class PartnerLogin : public testing::Test {
 protected:
  void SetUp() override {
    account_test::ForgetEverything();
    // Clears the automatic return, so the partner page sends itself back only in the test that
    // asks for it.
    account_test::Accounts().SetPartnerAutoReturn(QString());
    page_ = std::make_unique<VeskLoginWidget>(nullptr);
    page_->resize(1200, 700);
    page_->show();
  }

  int Count(const QByteArray& route) const { return account_test::ReceivedCount(route); }

  Form Last(const QByteArray& route) const { return account_test::LastReceived(route); }

  std::unique_ptr<VeskLoginWidget> page_;
};

// Exposes the page's navigation rule.
class TestPage : public VeskThirdPartyPage {
 public:
  using VeskThirdPartyPage::acceptNavigationRequest;
  using VeskThirdPartyPage::VeskThirdPartyPage;
};

// Pins how a return URL is read: client 1 or 2 redirects, 3 or a missing client closes, and a
// wrong scheme, host or path is ignored whatever the query says. The site is matched by case and
// as the whole path, so /QQ/ and /other/qq/ are ignored.
TEST_F(PartnerLogin, ReturnUrlTable) {
  const QString host = ProductHost();
  struct Case {
    QString url;
    PartnerReturn::Action action;
    int code;
    QString site;
    QString sid;
  };
  // The sid is percent-decoded after the query is split: a%26b comes out as a&b rather than ending
  // at the ampersand. A missing sid still redirects, with an empty one. In the case with an @, the
  // product host is only the user part, and the real host is what follows it.
  const Case cases[] = {
      {"zeltovorlin://" + host + "/qq/?client=1&php_new_123sid=abc", PartnerReturn::kRedirect, 1, "qq", "abc"},
      {"zeltovorlin://" + host + "/wechat/?client=2", PartnerReturn::kRedirect, 2, "wechat", ""},
      {"zeltovorlin://" + host + "/wechat/?client=2&php_new_123sid=a%26b", PartnerReturn::kRedirect, 2, "wechat",
       "a&b"},
      {"zeltovorlin://" + host + "/qq/?client=3", PartnerReturn::kClose, 0, "", ""},
      {"zeltovorlin://" + host + "/qq/", PartnerReturn::kClose, 0, "", ""},
      {"zeltovorlin://" + host + "/QQ/?client=1", PartnerReturn::kIgnore, 0, "", ""},
      {"zeltovorlin://" + host + "/other/qq/?client=1", PartnerReturn::kIgnore, 0, "", ""},
      {"zeltovorlin://" + host + "/?client=1", PartnerReturn::kIgnore, 0, "", ""},
      // Forged hosts and schemes.
      {"zeltovorlin://evil.example/qq/?client=1&php_new_123sid=abc", PartnerReturn::kIgnore, 0, "", ""},
      {"zeltovorlin://" + host + ".evil.example/qq/?client=1", PartnerReturn::kIgnore, 0, "", ""},
      {"zeltovorlin://" + host + "@evil.example/qq/?client=1", PartnerReturn::kIgnore, 0, "", ""},
      {"zeltovorlin:///qq/?client=1", PartnerReturn::kIgnore, 0, "", ""},
      {"https://" + host + "/qq/?client=1&php_new_123sid=abc", PartnerReturn::kIgnore, 0, "", ""},
      {"http://" + host + "/qq/?client=1", PartnerReturn::kIgnore, 0, "", ""},
      {"otherscheme://" + host + "/qq/?client=1", PartnerReturn::kIgnore, 0, "", ""},
      {"file:///qq/?client=1", PartnerReturn::kIgnore, 0, "", ""},
  };
  for (const Case& c : cases) {
    const PartnerReturn result = ReadPartnerReturnUrl(QUrl(c.url));
    EXPECT_EQ(result.action, c.action) << c.url.toStdString();
    // For closing and ignored URLs just the action is compared; their codes and blanks in the
    // table are fillers.
    if (c.action != PartnerReturn::kRedirect) continue;
    EXPECT_EQ(result.code, c.code) << c.url.toStdString();
    EXPECT_EQ(result.site, c.site) << c.url.toStdString();
    EXPECT_EQ(result.sid, c.sid) << c.url.toStdString();
  }
}

// The page refuses to navigate to the return URL but reports it through ReturnUrlSignal, since the
// client handles that address itself. Other non-web schemes are refused without a signal, and the
// login service's own address may load.
TEST_F(PartnerLogin, DialogPageKeepsItsSchemeAndLaunchesNoOther) {
  TestPage page(nullptr);
  QSignalSpy returns(&page, &VeskThirdPartyPage::ReturnUrlSignal);
  const QUrl back("zeltovorlin://" + ProductHost() + "/qq/?client=1");
  EXPECT_FALSE(page.acceptNavigationRequest(back, QWebEnginePage::NavigationTypeRedirect, true));
  ASSERT_EQ(returns.count(), 1);
  EXPECT_EQ(returns.first().at(0).toUrl(), back);
  for (const char* other : {"otherscheme://x/y", "mailto:a@b.example", "file:///etc/passwd", "javascript:alert(1)"})
    EXPECT_FALSE(page.acceptNavigationRequest(QUrl(other), QWebEnginePage::NavigationTypeLinkClicked, true)) << other;
  EXPECT_TRUE(page.acceptNavigationRequest(QUrl(kLoginServiceBaseUrl), QWebEnginePage::NavigationTypeLinkClicked, true));
  // Still the one signal from the return URL: neither the refused schemes nor the permitted page
  // added another.
  EXPECT_EQ(returns.count(), 1);
}

// Return URLs come in here through the application's ExternalUrlSignal. The same valid URL is sent
// twice, first with no dialog open, when it must cause no login request, then with one waiting,
// when it must log the user in.
TEST_F(PartnerLogin, ReturnUrlCountsOnlyWhileADialogWaits) {
  QSignalSpy finished(page_.get(), &VeskLoginWidget::LoginFinishedSignal);
  const QString good = "zeltovorlin://" + ProductHost() + "/qq/?client=1&php_new_123sid=" +
                       standin::AccountService::kLinkedSid;
  const int before = Count("app_user/c_login/");
  emit App->ExternalUrlSignal(QUrl(good));
  // The condition stays false, so this runs out its time limit and gives a wrongly sent request
  // time to arrive before the count is checked.
  shell_test::SpinUntil([] { return false; }, 200);
  EXPECT_EQ(Count("app_user/c_login/"), before);

  page_->login_parts().qq->click();
  // A QPointer turns null when the dialog is deleted, which the end of the test relies on.
  QPointer<VeskThirdPartyWidget> dialog = page_->partner_dialog();
  ASSERT_TRUE(dialog);
  EXPECT_EQ(dialog->size(), QSize(750, 600));
  EXPECT_EQ(dialog->windowTitle(), QString::fromUtf8("QQ登录"));
  QSignalSpy redirects(dialog.data(), &VeskThirdPartyWidget::RedirectSignal);
  // A wrong host must neither redirect nor close the dialog; it keeps waiting, so the valid URL
  // that follows still works.
  emit App->ExternalUrlSignal(QUrl("zeltovorlin://evil.example/qq/?client=1&php_new_123sid=abc"));
  EXPECT_TRUE(dialog && dialog->isVisible());
  EXPECT_EQ(redirects.count(), 0);
  emit App->ExternalUrlSignal(QUrl(good));
  // Checked without spinning the event loop, so the redirect has to be emitted within the delivery
  // of the URL.
  EXPECT_EQ(redirects.count(), 1);
  ASSERT_TRUE(shell_test::SpinUntil([&] { return finished.count() > 0; }));
  // Deferred deletions have to run before the pointer can show that the dialog is gone.
  shell_test::FlushDeletes();
  EXPECT_FALSE(dialog);
}

TEST_F(PartnerLogin, SidLoginEncodesTheSidAndShowsRefusals) {
  QSignalSpy toasts(page_.get(), &VeskLoginWidget::ShowToastSignal);
  const int before = Count("app_user/c_login/");
  // This sid would split the form if sent raw: the service would read scode as a, plus a second
  // type of 99. Getting the whole text back in scode and 10 in type shows that it was escaped.
  page_->OnThirdPartyRedirect(1, "qq", "a&type=99 x");
  ASSERT_TRUE(shell_test::SpinUntil([&] { return toasts.count() > 0; }));
  EXPECT_EQ(toasts.first().at(0).toString(), QString::fromUtf8("授权已失效"));
  const Form sent = Last("app_user/c_login/");
  EXPECT_EQ(Count("app_user/c_login/"), before + 1);
  EXPECT_EQ(sent.value("scode"), "a&type=99 x");
  EXPECT_EQ(sent.value("type"), "10");
  EXPECT_EQ(sent.value("php_new_vs"), "2");
  EXPECT_EQ(sent.value("V"), App->version);
  EXPECT_FALSE(sent.contains("sign"));
  // A refused login must not leave a session id behind.
  EXPECT_TRUE(LiveHttpData::GetSID().isEmpty());
}

// Code 2 leads to the binding page, which starts in new-user mode. The test follows it from the
// redirect through the terms check and the binding request to the ordinary login after it.
TEST_F(PartnerLogin, NewUserBindingFormThenLogin) {
  // Seeded so that the redirect with an empty sid, which must change nothing, would show if it
  // overwrote the stored one.
  LiveHttpData::SetSID("earlier-sid");
  page_->OnThirdPartyRedirect(2, "wechat", "");
  EXPECT_EQ(LiveHttpData::GetSID(), "earlier-sid");
  page_->OnThirdPartyRedirect(2, "wechat", standin::AccountService::kNewSid);
  EXPECT_EQ(LiveHttpData::GetSID(), standin::AccountService::kNewSid);
  const auto& bind = page_->bind_parts();
  EXPECT_TRUE(bind.page->isVisible());
  EXPECT_FALSE(page_->login_parts().page->isVisible());
  EXPECT_FALSE(page_->switch_links().regist->isVisible());
  // The kind depends on the site, 3 for wechat and 1 for qq, and goes out as rqr in the binding
  // form.
  EXPECT_EQ(page_->partner_kind(), "3");
  EXPECT_TRUE(bind.new_user->isChecked());
  EXPECT_TRUE(bind.mcode->isVisible());
  EXPECT_TRUE(bind.password_again->isVisible());
  EXPECT_TRUE(bind.accept_row->isVisible());
  EXPECT_FALSE(bind.forget_row->isVisible());
  EXPECT_FALSE(bind.login_agreement->isVisible());
  EXPECT_EQ(bind.bind->text(), QString::fromUtf8("注册绑定"));
  // The picture code comes from a different route in each mode: send_message for a new user,
  // foreusertest for an existing one.
  EXPECT_EQ(bind.vcode->code_label->url_prefix, "send_message");

  QSignalSpy toasts(page_.get(), &VeskLoginWidget::ShowToastSignal);
  QSignalSpy finished(page_.get(), &VeskLoginWidget::LoginFinishedSignal);
  bind.account->edit->setText("13900004444");
  bind.password->edit->setText("bindpass1");
  bind.password_again->edit->setText("bindpass1");
  bind.vcode->edit->setText(standin::AccountService::kPictureCode);
  bind.mcode->edit->setText(account_test::FixtureSmsCode());
  const int before = Count("foreusertest/bindingzc/");
  bind.bind->click();
  // The terms are checked in the client during the click, so the toast is there without waiting
  // and the request count stays the same.
  ASSERT_EQ(toasts.count(), 1);
  EXPECT_EQ(toasts.first().at(0).toString(), QString::fromUtf8("请先阅读并同意条款后注册"));
  EXPECT_EQ(Count("foreusertest/bindingzc/"), before);

  bind.accept->setChecked(true);
  bind.bind->click();
  ASSERT_TRUE(shell_test::SpinUntil([&] { return finished.count() > 0; }));
  const Form sent = Last("foreusertest/bindingzc/");
  // Comparing the whole form also catches an unexpected extra field, which checks of single values
  // would miss.
  EXPECT_EQ(sent, (Form{{"php_new_vs", "2"},
                        {"type", "10"},
                        {"site", "13"},
                        {"rqr", "3"},
                        {"php_new_123sid", standin::AccountService::kNewSid},
                        {"username_zc", "13900004444"},
                        {"password_zc", "bindpass1"},
                        {"repassword_zc", "bindpass1"},
                        {"msgpicverify", standin::AccountService::kPictureCode},
                        {"verify_zc", account_test::FixtureSmsCode()}}));
  // Binding is followed by a normal login with the number just bound, so the user types nothing
  // again.
  EXPECT_EQ(Last("app_user/user_login/").value("username"), "13900004444");
  EXPECT_EQ(App->phone, "13900004444");
}

// Switches to old-user mode, has one attempt refused for its picture code, then succeeds with the
// right code.
TEST_F(PartnerLogin, OldUserBindingRefetchesThePictureOnItsRefusal) {
  page_->OnThirdPartyRedirect(2, "qq", standin::AccountService::kNewSid);
  const auto& bind = page_->bind_parts();
  EXPECT_EQ(page_->partner_kind(), "1");
  // Typed only to show that switching modes clears the field.
  bind.account->edit->setText("typed in new-user mode");
  bind.old_user->click();
  EXPECT_TRUE(bind.old_user->isChecked());
  EXPECT_TRUE(bind.account->edit->text().isEmpty());
  EXPECT_FALSE(bind.mcode->isVisible());
  EXPECT_FALSE(bind.password_again->isVisible());
  EXPECT_FALSE(bind.accept_row->isVisible());
  EXPECT_TRUE(bind.forget_row->isVisible());
  EXPECT_TRUE(bind.login_agreement->isVisible());
  EXPECT_EQ(bind.bind->text(), QString::fromUtf8("登录绑定"));
  EXPECT_EQ(bind.vcode->code_label->url_prefix, "foreusertest");

  QSignalSpy toasts(page_.get(), &VeskLoginWidget::ShowToastSignal);
  QSignalSpy finished(page_.get(), &VeskLoginWidget::LoginFinishedSignal);
  bind.account->edit->setText(account_test::FixturePhone());
  bind.password->edit->setText(account_test::FixturePassword());
  bind.vcode->edit->setText("1111");
  // Lets a picture request arrive before the baseline is taken; one still on its way would
  // otherwise pass for the refetch after the refusal.
  shell_test::SpinUntil([&] { return Count("foreusertest/seccode/") > 0; });
  const int pictures = Count("foreusertest/seccode/");
  bind.bind->click();
  ASSERT_TRUE(shell_test::SpinUntil([&] { return toasts.count() > 0; }));
  EXPECT_EQ(toasts.first().at(0).toString(), QString::fromUtf8("图形验证码错误"));
  ASSERT_TRUE(shell_test::SpinUntil([&] { return Count("foreusertest/seccode/") > pictures; }));

  // Only the picture code is typed again. The form checked below still holds the phone number and
  // password, so the refusal must not clear them.
  bind.vcode->edit->setText(standin::AccountService::kPictureCode);
  bind.bind->click();
  ASSERT_TRUE(shell_test::SpinUntil([&] { return finished.count() > 0; }));
  const Form sent = Last("foreusertest/bindingdl/");
  // Old-user fields end in _dl instead of _zc, and the form has no repeated password or SMS code.
  EXPECT_EQ(sent, (Form{{"php_new_vs", "2"},
                        {"type", "10"},
                        {"site", "13"},
                        {"rqr", "1"},
                        {"php_new_123sid", standin::AccountService::kNewSid},
                        {"username_dl", account_test::FixturePhone()},
                        {"password_dl", account_test::FixturePassword()},
                        {"secode_dl", standin::AccountService::kPictureCode}}));
}

// The sid is stored even though the site is neither qq nor wechat, while the login page stays in
// place.
TEST_F(PartnerLogin, UnknownSiteStoresTheSidButShowsNoBinding) {
  page_->OnThirdPartyRedirect(2, "other", "sid-x");
  EXPECT_EQ(LiveHttpData::GetSID(), "sid-x");
  EXPECT_FALSE(page_->bind_parts().page->isVisible());
  EXPECT_TRUE(page_->login_parts().page->isVisible());
}

// The whole road in a real web view on an X display (Xvfb): the dialog loads
// the stand-in's partner page with the client's user agent on every request,
// the page sends itself to the return URL, and the binding sub-page opens.
TEST_F(PartnerLogin, DialogCarriesTheUserAgentAndReturnsToTheClientUnderXvfb) {
  // The platform is checked only where the environment variable promises an X display; elsewhere
  // the rest of the test runs on whatever platform is in use.
  if (qEnvironmentVariableIsSet("VORLIN_ACCOUNT_TESTS_UNDER_XVFB")) {
    EXPECT_EQ(QGuiApplication::platformName(), "xcb");
  }
  account_test::Accounts().SetPartnerAutoReturn("2");
  // The list may already hold earlier requests, so only the entries from here on are examined.
  const int seen_before = account_test::Accounts().PartnerUserAgents().size();
  page_->login_parts().qq->click();
  QPointer<VeskThirdPartyWidget> dialog = page_->partner_dialog();
  ASSERT_TRUE(dialog);
  // The limit is long because a real web engine has to start and load the page first.
  ASSERT_TRUE(shell_test::SpinUntil([&] { return page_->bind_parts().page->isVisible(); }, 60000));
  EXPECT_EQ(page_->partner_kind(), "1");
  EXPECT_EQ(LiveHttpData::GetSID(), standin::AccountService::kNewSid);
  // The dialog may outlive the opening of the binding page for a moment, so its deletion is waited
  // for and then asserted.
  shell_test::SpinUntil([&] { return !dialog; });
  EXPECT_FALSE(dialog);
  const QList<QByteArray> seen = account_test::Accounts().PartnerUserAgents().mid(seen_before);
  // At least two requests are needed to show that the header is also sent for what the page loads,
  // not just for the page itself.
  ASSERT_GE(seen.size(), 2);  // the page and its picture
  for (const QByteArray& agent : seen) EXPECT_EQ(agent, LiveHttpData::GetRBQUserAgent().toUtf8());
}

}  // namespace
