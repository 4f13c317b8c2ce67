#ifndef SHELL_VESK_LOGIN_WIDGET_H_
#define SHELL_VESK_LOGIN_WIDGET_H_

#include <initializer_list>

#include <QByteArray>
#include <QPointer>
#include <QString>

#include "quarn/style_widget.h"
#include "shell/vesk_login_web_widget.h"

class CheckBox;
class ImageButton;
class QButtonGroup;
class QLabel;
class StyleButton;
class VeskLoginLineEdit;

// The page shown while nobody is logged in: one panel with four sub-pages
// (login, registration, password reset, partner binding), the links that
// switch between them, the remembered last user and the agreement dialogs.
// A finished login fills the user fields of the application and emits
// LoginFinishedSignal. GUI thread only.
class VeskLoginWidget : public StyleWidget {
  Q_OBJECT

 public:
  // The widgets of each sub-page, for the page's owner and tests.
  struct LoginParts {
    QWidget* page;
    VeskLoginLineEdit* account;
    VeskLoginLineEdit* password;
    CheckBox* remember;
    StyleButton* forget;
    StyleButton* login;
    QLabel* agreement;
    ImageButton* qq;
    ImageButton* wechat;
  };
  struct RegisterParts {
    QWidget* page;
    VeskLoginLineEdit* phone;
    VeskLoginLineEdit* password;
    VeskLoginLineEdit* password_again;
    VeskLoginLineEdit* mcode;
    StyleButton* regist;
    CheckBox* accept;
    QLabel* agreement;
  };
  struct ResetParts {
    QWidget* page;
    VeskLoginLineEdit* phone;
    VeskLoginLineEdit* mcode;
    VeskLoginLineEdit* password;
    VeskLoginLineEdit* password_again;
    StyleButton* button;
  };
  struct BindParts {
    QWidget* page;
    StyleButton* new_user;
    StyleButton* old_user;
    VeskLoginLineEdit* account;
    VeskLoginLineEdit* password;
    VeskLoginLineEdit* password_again;
    VeskLoginLineEdit* vcode;
    VeskLoginLineEdit* mcode;
    QWidget* forget_row;
    StyleButton* bind;
    QLabel* login_agreement;
    QWidget* accept_row;
    CheckBox* accept;
  };
  struct SwitchLinks {
    QLabel* regist;
    QLabel* back_to_login;
    QLabel* remembered;
  };

  explicit VeskLoginWidget(QWidget* parent);
  ~VeskLoginWidget() override;

  const LoginParts& login_parts() const { return login_; }
  const RegisterParts& register_parts() const { return register_; }
  const ResetParts& reset_parts() const { return reset_; }
  const BindParts& bind_parts() const { return bind_; }
  const SwitchLinks& switch_links() const { return links_; }
  int reset_step() const { return reset_step_; }
  QString partner_kind() const { return partner_kind_; }
  // The partner dialog opened last, while it is open.
  VeskThirdPartyWidget* partner_dialog() const { return partner_dialog_; }

  // Fills the login fields and logs in, as a click on the login button would.
  void Login(const QString& username, const QString& password);

 signals:
  void LoginFinishedSignal();
  void ShowToastSignal(const QString& text, int alert_type = 0);

 public slots:
  void OnLoginToRegist(const QString& link = QString());
  void OnRegistToLogin(const QString& link = QString());
  void OnLoginToForgetPwd();
  void OnGotoThirdParty(const QString& kind);
  void OnLoginTextChanged(const QString& text = QString());
  void OnTxtLoginNameReturnPressed();
  void OnBtnLoginClicked();
  void HttpLogin(const QString& username, const QString& password);
  void OnLogined(bool ok, const QByteArray& body);
  void LoadLastUser();
  void SaveLastUser(const QString& phone);
  void OnBtnUA_PPClicked(const QString& link);
  void OnShowUserAgreement();
  void OnShowPrivacyPolicies();
  // Registration.
  void HttpCheckPhone();
  void OnHttpValidate(VeskLoginLineEdit* field, bool ok, const QByteArray& body);
  void OnBtnRegistClicked();
  void HttpRegistNewUser();
  // Password reset.
  void OnBtnGetPwdByPhone();
  // Partner login and binding.
  void OnBtnThirdPartyQQLoginClicked();
  void OnBtnThirdPartyWechatLoginClicked();
  void OnThirdPartyRedirect(int code, const QString& site, const QString& sid);
  void LoginBySid(const QString& sid);
  void OnBtnTpBindSwitched();
  void OnBtnThirdPartyBindClicked();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  QWidget* BuildLoginPage(QWidget* parent);
  QWidget* BuildRegisterPage(QWidget* parent);
  QWidget* BuildResetPage(QWidget* parent);
  QWidget* BuildBindPage(QWidget* parent);
  QLabel* MakeSwitchLink(const QString& lead, const QString& link, QWidget* parent);
  QLabel* MakeAgreementLabel(const QString& lead, QWidget* parent);
  VeskLoginLineEdit* MakeField(int type, QWidget* parent);
  static StyleButton* MakeBigButton(const QString& text, QWidget* parent);
  static void EmptyAndClear(std::initializer_list<VeskLoginLineEdit*> fields);
  // Back on the login sub-page after a registration, a reset or the link.
  void ShowLoginPage();
  void SetLoginButtonBusy(bool busy);
  void OnRegistReply(bool ok, const QByteArray& body);
  void OnVerifyCodeReply(bool ok, const QByteArray& body);
  void OnNewPasswordReply(bool ok, const QByteArray& body);
  void OnBindReply(bool ok, const QByteArray& body);
  void OpenPartnerDialog(bool qq);
  void OpenWebDialog(const QString& url, const QString& title);

  LoginParts login_{};
  RegisterParts register_{};
  ResetParts reset_{};
  BindParts bind_{};
  SwitchLinks links_{};
  QButtonGroup* bind_mode_group_ = nullptr;
  QPointer<VeskThirdPartyWidget> partner_dialog_;
  int reset_step_ = 1;
  QString partner_kind_;
  bool last_user_loaded_ = false;
  // A login is waiting for its reply; Return in the password field must not
  // send another one.
  bool login_busy_ = false;
};

#endif  // SHELL_VESK_LOGIN_WIDGET_H_
