/*
 * Shows the two log-size questions as modal Qt dialogs. Each call builds its dialog afresh with
 * MakeDialog, fills it with the texts of the question, runs it with exec and destroys it on
 * return. The buttons' roles become dialog results, and the results become the core's answer
 * types. AskToClear adds a third result, kRemindLater, beside accepted and rejected.
 */
#include "unitpanel/ui/qt_log_size_dialogs.h"

#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>

#include "unitpanel/ui/qt_text.h"

namespace glacien::unitpanel::ui {

namespace {

// 2 differs from QDialog::Rejected (0) and QDialog::Accepted (1), so exec's result tells the
// remind button apart from the other two.
enum Result { kRemindLater = 2 };  // beside QDialog::Accepted and QDialog::Rejected

QDialog* MakeDialog(QWidget* parent, const char* name, const std::string& caption) {
  auto* dialog = new QDialog(parent);
  dialog->setObjectName(name);
  dialog->setWindowTitle(Q(caption));
  dialog->setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                         Qt::WindowCloseButtonHint);
  // The caller's unique_ptr deletes the dialog. Deleting on close as well would free it twice.
  dialog->setAttribute(Qt::WA_DeleteOnClose, false);
  return dialog;
}

QPushButton* AddButton(QDialogButtonBox* box, const char* name, const std::string& caption,
                       QDialogButtonBox::ButtonRole role) {
  QPushButton* button = box->addButton(Q(caption), role);
  button->setObjectName(name);
  return button;
}

}  // namespace

LogSizeDialogs::ClearAnswer QtLogSizeDialogs::AskToClear(const ClearLogQuestion& q) {
  // Every widget and layout below has the dialog as its parent, so all of them go when the
  // unique_ptr deletes the dialog at return.
  std::unique_ptr<QDialog> dialog(MakeDialog(parent_, "ClearLogForm", q.caption));
  auto* layout = new QVBoxLayout(dialog.get());
  auto* group = new QGroupBox(Q(q.group), dialog.get());
  group->setObjectName("ClearLogGroupBox");
  auto* lines = new QVBoxLayout(group);
  auto* message1 = new QLabel(Q(q.message1), group);
  message1->setObjectName("MessageLabel1");
  auto* message2 = new QLabel(Q(q.message2), group);
  message2->setObjectName("MessageLabel2");
  lines->addWidget(message1);
  lines->addWidget(message2);
  layout->addWidget(group);
  auto* buttons = new QDialogButtonBox(dialog.get());
  // AcceptRole makes the box emit accepted and RejectRole makes it emit rejected. ActionRole emits
  // neither, so the remind button needs its own connection further down.
  QPushButton* ok = AddButton(buttons, "OkButton", q.ok, QDialogButtonBox::AcceptRole);
  QPushButton* remind =
      AddButton(buttons, "RemindButton", q.remindLater, QDialogButtonBox::ActionRole);
  QPushButton* cancel = AddButton(buttons, "CancelButton", q.cancel, QDialogButtonBox::RejectRole);
  // Clearing is the one answer that loses something: Enter alone must not give it.
  ok->setAutoDefault(false);
  // Enter presses the default button, so Enter alone answers "leave".
  cancel->setDefault(true);
  QObject::connect(buttons, &QDialogButtonBox::accepted, dialog.get(), &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, dialog.get(), &QDialog::reject);
  QObject::connect(remind, &QPushButton::clicked, dialog.get(),
                   [d = dialog.get()] { d->done(kRemindLater); });
  layout->addWidget(buttons);
  layout->setSizeConstraint(QLayout::SetFixedSize);
  switch (dialog->exec()) {
    case QDialog::Accepted:
      return ClearAnswer::kClear;
    case kRemindLater:
      return ClearAnswer::kRemindLater;
    // Escape and the title bar's close button give Rejected, which lands here as kLeave, just as
    // the cancel button does.
    default:
      return ClearAnswer::kLeave;
  }
}

// The answer is the index of the chosen entry in q.intervals; it is nothing when the user cancels,
// presses Escape or closes the window.
std::optional<int> QtLogSizeDialogs::AskWhenToRemind(const ReminderQuestion& q) {
  std::unique_ptr<QDialog> dialog(MakeDialog(parent_, "ReminderForm", q.caption));
  auto* layout = new QVBoxLayout(dialog.get());
  auto* row = new QHBoxLayout;
  auto* label = new QLabel(Q(q.label), dialog.get());
  auto* list = new QComboBox(dialog.get());
  list->setObjectName("ReminderComboBox");
  for (const std::string& interval : q.intervals) list->addItem(Q(interval));
  // With no intervals the list stays empty, and Ok then gives -1.
  list->setCurrentIndex(0);
  // If the label's text has an & shortcut, the shortcut moves the focus to the list.
  label->setBuddy(list);
  row->addWidget(label);
  row->addWidget(list);
  layout->addLayout(row);
  auto* buttons = new QDialogButtonBox(dialog.get());
  AddButton(buttons, "OkButton", q.ok, QDialogButtonBox::AcceptRole);
  AddButton(buttons, "CancelButton", q.cancel, QDialogButtonBox::RejectRole);
  QObject::connect(buttons, &QDialogButtonBox::accepted, dialog.get(), &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, dialog.get(), &QDialog::reject);
  layout->addWidget(buttons);
  layout->setSizeConstraint(QLayout::SetFixedSize);
  if (dialog->exec() != QDialog::Accepted) return std::nullopt;
  return list->currentIndex();
}

}  // namespace glacien::unitpanel::ui
