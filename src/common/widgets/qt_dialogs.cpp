#include "common/widgets/qt_dialogs.h"

#include <QMessageBox>
#include <QPushButton>

namespace glacien {

namespace {
QString Text(const std::string& s) {
  return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}
}  // namespace

void QtDialogs::ShowMessage(const std::string& text) {
  if (!nonBlocking_) {
    QMessageBox box(QMessageBox::NoIcon, title_, Text(text), QMessageBox::Ok, parent_);
    box.exec();
    return;
  }
  // Shown and left: the caller (a poll, a timer) goes on at once. The same text is not shown
  // twice while its box is open, so a fault on every poll gives one box, not a pile.
  if (open_.count(text) != 0) return;
  auto* box = new QMessageBox(QMessageBox::NoIcon, title_, Text(text), QMessageBox::Ok, parent_);
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->setModal(false);
  open_.insert(text);
  QObject::connect(box, &QObject::destroyed, [this, text] { open_.erase(text); });
  box->show();
}

bool QtDialogs::Confirm(const std::string& title, const std::string& text) {
  QMessageBox box(QMessageBox::Question, Text(title), Text(text),
                  QMessageBox::Ok | QMessageBox::Cancel, parent_);
  return box.exec() == QMessageBox::Ok;
}

int QtDialogs::Choose(const std::string& title, const std::string& text,
                      const std::vector<std::string>& choices) {
  QMessageBox box(QMessageBox::Question, Text(title), Text(text), QMessageBox::NoButton, parent_);
  std::vector<QPushButton*> buttons;
  for (const std::string& c : choices)
    buttons.push_back(box.addButton(Text(c), QMessageBox::ActionRole));
  // Escape and the title bar dismiss the box (-1), through a button nobody sees.
  QPushButton* dismiss = box.addButton(QMessageBox::Cancel);
  dismiss->hide();
  box.setEscapeButton(dismiss);
  box.exec();
  for (size_t i = 0; i < buttons.size(); ++i)
    if (box.clickedButton() == buttons[i]) return static_cast<int>(i);
  return -1;
}

}  // namespace glacien
