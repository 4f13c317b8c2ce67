#include "shell/vesk_app_setting_widget.h"

#include <QGridLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "quarn/style_controls.h"
#include "shell/application.h"
#include "shell/client_constants.h"

namespace {

TextLabel* Caption(const QString& text, QWidget* parent) {
  auto* label = new TextLabel(text, parent);
  label->SetTextStyle(14, "666", kDefaultFontFamily, false);
  label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  label->setFixedWidth(55);
  return label;
}

}  // namespace

VeskAppSettingWidget::VeskAppSettingWidget(QWidget* parent) : StyleWidget("WhiteWidget", parent) {
  auto* title = new TextLabel(tr("Basic information"), this);
  title->SetTextStyle(16, "333", kDefaultFontFamily, true);
  nickname_ = new QLabel(this);
  phone_ = new QLabel(this);
  auto* grid = new QGridLayout;
  grid->setHorizontalSpacing(20);
  grid->setVerticalSpacing(20);
  grid->addWidget(Caption(tr("nickname"), this), 0, 0);
  grid->addWidget(nickname_, 0, 1);
  grid->addWidget(Caption(tr("phhone"), this), 1, 0);
  grid->addWidget(phone_, 1, 1);
  grid->setColumnStretch(2, 1);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(40, 30, 40, 20);
  layout->setSpacing(24);
  layout->addWidget(title);
  layout->addLayout(grid);
  layout->addStretch();
}

void VeskAppSettingWidget::ShowHomeWidget() {}

void VeskAppSettingWidget::ShowUserInfo() {
  if (!App) return;
  nickname_->setText(App->nickname);
  phone_->setText(App->phone);
}

void VeskAppSettingWidget::HttpModifyPwd(const QString&, const QString&, const QString&) {}

void VeskAppSettingWidget::HttpModifyPortrait(const QString&) {}

void VeskAppSettingWidget::OnModifyNicknameClicked(bool) {}
