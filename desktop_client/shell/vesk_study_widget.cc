/*
 * Lays out a page with a title, a row of four tab buttons and a centred "No course" text that
 * takes the remaining height. The constructor ends with SetInterfaceName(0), which writes through
 * title_, so the title must be created before that call.
 */
#include "shell/vesk_study_widget.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "quarn/style_controls.h"
#include "shell/client_constants.h"

VeskStudyWidget::VeskStudyWidget(QWidget* parent) : StyleWidget("WhiteWidget", parent) {
  auto* title = new TextLabel(this);
  title->SetTextStyle(18, "222", kDefaultFontFamily, true);
  title_ = title;
  auto* tabs = new QHBoxLayout;
  tabs->setSpacing(30);
  bool first = true;
  for (const char* tab : {"All Courses", "Learning Courses", "Overdue Courses", "Hidden"}) {
    auto* button = new StyleButton(tr(tab), this);
    button->setObjectName(first ? "btnCourse_sel" : "btnCourse");
    first = false;
    tabs->addWidget(button);
  }
  tabs->addStretch();
  auto* empty = new TextLabel(tr("No course"), this);
  empty->SetTextStyle(14, "999", kDefaultFontFamily, false);
  empty->setAlignment(Qt::AlignCenter);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(40, 30, 40, 20);
  layout->setSpacing(20);
  layout->addWidget(title_);
  layout->addLayout(tabs);
  layout->addWidget(empty, 1);
  SetInterfaceName(0);
}

void VeskStudyWidget::SetInterfaceName(int interface_id) {
  interface_ = interface_id;
  // Any number but 1 gives "My Courses". The text is looked up in the VeskMainWidget context, so
  // its translations must be filed there and not under this class.
  title_->setText(QCoreApplication::translate("VeskMainWidget", interface_id == 1 ? "Students Exclusive" : "My Courses"));
}

void VeskStudyWidget::OnShowCourseHome() {}

void VeskStudyWidget::OnDelCourseClicked(const QString&) {}

void VeskStudyWidget::OnShowCourseDetails(const QString&) {}
