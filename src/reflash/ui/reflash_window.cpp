#include "reflash/ui/reflash_window.h"

#include <QCloseEvent>
#include <QFileDialog>
#include <QMessageBox>

#include <algorithm>

namespace glacien::reflash {

namespace {

QString Q(const std::string& text) {
  return QString::fromStdString(text);
}

QLabel* ResultLabel(QWidget* parent, const char* colour) {
  auto* label = new QLabel(parent);
  label->setGeometry(0, 40, 450, 60);
  label->setAlignment(Qt::AlignCenter);
  QFont font = label->font();
  font.setPixelSize(32);
  label->setFont(font);
  label->setStyleSheet(QString("color: %1;").arg(colour));
  label->hide();
  return label;
}

}  // namespace

void WindowDialogs::ShowMessage(const std::string& text) {
  QMessageBox::information(parent_, QString(), Q(text));
}

bool WindowDialogs::Confirm(const std::string& title, const std::string& text) {
  return QMessageBox::question(parent_, Q(title), Q(text)) == QMessageBox::Yes;
}

int WindowDialogs::Choose(const std::string& title, const std::string& text,
                          const std::vector<std::string>& choices) {
  QMessageBox box(QMessageBox::Warning, Q(title), Q(text), QMessageBox::NoButton, parent_);
  std::vector<QAbstractButton*> buttons;
  for (size_t i = 0; i < choices.size(); ++i)
    buttons.push_back(
        box.addButton(Q(choices[i]), i == 0 ? QMessageBox::AcceptRole : QMessageBox::RejectRole));
  box.exec();
  const auto it = std::find(buttons.begin(), buttons.end(), box.clickedButton());
  return it == buttons.end() ? -1 : static_cast<int>(it - buttons.begin());
}

std::optional<std::string> WindowDialogs::ChooseFile(const std::string& title,
                                                     const std::string& fileName) {
  const QString path =
      QFileDialog::getOpenFileName(parent_, Q(title), QStringLiteral("/"), Q(fileName));
  if (path.isEmpty()) return std::nullopt;
  return path.toStdString();
}

ReflashWindow::ReflashWindow(ReflashFlow& flow) : flow_(flow) {
  setFixedSize(450, 151);
  button1_ = new QPushButton(this);
  button1_->setGeometry(116, 8, 217, 25);
  cancelButton_ = new QPushButton(this);
  cancelButton_->setGeometry(116, 104, 217, 25);
  label1_ = ResultLabel(this, "red");
  label2_ = ResultLabel(this, "green");
  label2_->setCursor(Qt::WaitCursor);
  // The window is small and says little by itself; tell a first-time user what happens.
  hint_ = new QLabel(this);
  hint_->setGeometry(16, 44, 418, 56);
  hint_->setWordWrap(true);
  hint_->setAlignment(Qt::AlignCenter);
  progressBar1_ = new QProgressBar(this);
  progressBar1_->setGeometry(0, 135, 449, 16);
  progressBar1_->setTextVisible(false);
  connect(button1_, &QPushButton::clicked, this, [this] { flow_.Button1Click(); });
  connect(cancelButton_, &QPushButton::clicked, this, [this] { flow_.CancelButtonClick(); });
  Render();
}

void ReflashWindow::Render() {
  const ReflashForm& f = flow_.form();
  setWindowTitle(Q(f.caption));
  button1_->setText(Q(f.Button1.caption));
  button1_->setVisible(f.Button1.visible);
  cancelButton_->setText(Q(f.CancelButton.caption));
  cancelButton_->setVisible(f.CancelButton.visible);
  label1_->setText(Q(f.Label1.caption));
  label1_->setVisible(f.Label1.visible);
  label2_->setText(Q(f.Label2.caption));
  label2_->setVisible(f.Label2.visible);
  const bool idle = !f.Label1.visible && !f.Label2.visible && !f.CancelButton.visible;
  hint_->setText(f.caption == texts::kCaptionNoDevice
                     ? "No Glacien unit was found. Plug it in and start the updater again."
                     : "Reflash asks for a firmware file (.kfw) and sends it to the unit. Keep "
                       "the unit plugged in and the PC running until the update has ended.");
  hint_->setVisible(idle);
  progressBar1_->setRange(f.ProgressBar1.min, std::max(f.ProgressBar1.min, f.ProgressBar1.max));
  progressBar1_->setValue(std::min(f.ProgressBar1.position, progressBar1_->maximum()));
}

void ReflashWindow::closeEvent(QCloseEvent* event) {
  // The update runs inside a click; the window closes only once it has ended.
  if (flow_.running()) {
    flow_.CancelButtonClick();
    event->ignore();
    return;
  }
  flow_.FormClose();
  event->accept();
}

}  // namespace glacien::reflash
