#include "quarn/live_base_widget.h"

#include <QVBoxLayout>

LiveBaseWidget::LiveBaseWidget(QWidget* parent) : QWidget(parent) {
  title_bar_ = new QWidget(this);
  title_bar_->setObjectName("TitleBar");
  title_bar_->setAttribute(Qt::WA_StyledBackground);
  title_bar_->setFixedHeight(32);
  content_ = new QWidget(this);
  content_->setObjectName("Content");
  content_->setAttribute(Qt::WA_StyledBackground);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(title_bar_);
  layout->addWidget(content_, 1);
}

LiveBaseWidget::~LiveBaseWidget() = default;
