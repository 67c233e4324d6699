/*
 * Shows ReflashFlow's published form with Qt widgets and provides the window's dialogs.
 * WindowDialogs opens message boxes and the file dialog on the GUI thread. GuiThreadDialogs wraps
 * it so that a worker thread can ask too, blocking until the GUI thread has the answer.
 * ReflashWindow builds its layout once, passes button clicks to the flow, and in Render copies the
 * whole form onto the widgets. Closing while an update runs cancels the update and delays the
 * close until the flow has stopped.
 */
#include "reflash/ui/reflash_window.h"

#include <QCloseEvent>
#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QPainter>
#include <QPainterPath>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace glacien::reflash {

namespace {

QString Q(const std::string& text) {
  return QString::fromStdString(text);
}

// Labels start hidden because Render sets each one's visibility from the form. A pixelSize of 0
// keeps the default font.
QLabel* WrappingLabel(QWidget* parent, const QString& name, int pixelSize = 0) {
  auto* label = new QLabel(parent);
  label->setObjectName(name);
  label->setAlignment(Qt::AlignCenter);
  label->setWordWrap(true);
  if (pixelSize > 0) {
    QFont font = label->font();
    font.setPixelSize(pixelSize);
    label->setFont(font);
  }
  label->hide();
  return label;
}

// The stretches on both sides centre the button in its own row, at least 217 px wide.
QPushButton* CentredButton(QWidget* parent, QVBoxLayout* layout, const QString& name) {
  auto* button = new QPushButton(parent);
  button->setObjectName(name);
  button->setMinimumWidth(217);
  auto* row = new QHBoxLayout;
  row->addStretch();
  row->addWidget(button);
  row->addStretch();
  layout->addLayout(row);
  return button;
}

constexpr int kResultPixels = 32;
constexpr int kProgressPixels = 20;

}  // namespace

QString FirmwareDialogFolder() {
  const QString downloads = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
  // Downloads is used only when Qt reports a path and that folder exists; otherwise the home
  // folder is used.
  if (!downloads.isEmpty() && QDir(downloads).exists()) return downloads;
  return QDir::homePath();
}

QColor ToneColour(Tone tone, const QColor& windowBackground) {
  // A window lightness below 128, on Qt's 0 to 255 scale, counts as a dark theme.
  const bool dark = windowBackground.lightness() < 128;
  switch (tone) {
    case Tone::kSuccess:
      return dark ? QColor(0x6F, 0xD3, 0x7F) : QColor(0x1B, 0x7A, 0x2E);
    case Tone::kFailure:
      return dark ? QColor(0xFF, 0x7B, 0x72) : QColor(0xB3, 0x1B, 0x1B);
    case Tone::kPlain:
      break;
  }
  // kPlain gives an invalid QColor, which Render turns into an empty style sheet, so the theme's
  // own text colour stays.
  return {};
}

QIcon ReflashIcon() {
  QIcon icon;
  for (const int size : {16, 32, 48, 64}) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x1F, 0x6F, 0xB2));
    // The corner radius is a sixth of the size, so a 48 px icon has 8 px corners.
    p.drawRoundedRect(QRectF(0, 0, size, size), size / 6.0, size / 6.0);
    // A chip with a downward arrow: firmware going into the unit.
    const double s = size / 64.0;
    p.setBrush(Qt::white);
    QPainterPath arrow;
    arrow.moveTo(26 * s, 8 * s);
    arrow.lineTo(38 * s, 8 * s);
    arrow.lineTo(38 * s, 26 * s);
    arrow.lineTo(48 * s, 26 * s);
    arrow.lineTo(32 * s, 42 * s);
    arrow.lineTo(16 * s, 26 * s);
    arrow.lineTo(26 * s, 26 * s);
    arrow.closeSubpath();
    p.drawPath(arrow);
    p.drawRect(QRectF(12 * s, 48 * s, 40 * s, 8 * s));
    icon.addPixmap(pixmap);
  }
  return icon;
}

void WindowDialogs::ShowMessage(const std::string& text) {
  QMessageBox::information(parent_, QString(), Q(text));
}

bool WindowDialogs::Confirm(const std::string& title, const std::string& text) {
  return QMessageBox::question(parent_, Q(title), Q(text)) == QMessageBox::Yes;
}

int WindowDialogs::Choose(const std::string& title, const std::string& text,
                          const std::vector<std::string>& choices) {
  // The box has no standard buttons, only the given choices.
  QMessageBox box(QMessageBox::Warning, Q(title), Q(text), QMessageBox::NoButton, parent_);
  std::vector<QAbstractButton*> buttons;
  for (size_t i = 0; i < choices.size(); ++i)
    buttons.push_back(
        box.addButton(Q(choices[i]), i == 0 ? QMessageBox::AcceptRole : QMessageBox::RejectRole));
  box.exec();
  const auto it = std::find(buttons.begin(), buttons.end(), box.clickedButton());
  // Returns -1 when clickedButton is none of the added buttons.
  return it == buttons.end() ? -1 : static_cast<int>(it - buttons.begin());
}

std::optional<std::string> WindowDialogs::ChooseFile(const std::string& title, const std::string&) {
  // The fileName parameter is ignored; the filter limits the dialog to .kfw files.
  const QString path = QFileDialog::getOpenFileName(parent_, Q(title), FirmwareDialogFolder(),
                                                    QString::fromUtf8(kFirmwareFilter));
  // A cancelled dialog gives an empty path, which becomes nullopt.
  if (path.isEmpty()) return std::nullopt;
  return path.toStdString();
}

void GuiThreadDialogs::OnGuiThread(const std::function<void()>& work) {
  // On gui_'s own thread the work runs directly, since a blocking queued call to one's own thread
  // would deadlock. From another thread the call waits until the work has run, so the references
  // the lambdas capture stay valid.
  if (QThread::currentThread() == gui_.thread())
    work();
  else
    QMetaObject::invokeMethod(&gui_, work, Qt::BlockingQueuedConnection);
}

void GuiThreadDialogs::ShowMessage(const std::string& text) {
  OnGuiThread([&] { dialogs_.ShowMessage(text); });
}

bool GuiThreadDialogs::Confirm(const std::string& title, const std::string& text) {
  bool yes = false;
  OnGuiThread([&] { yes = dialogs_.Confirm(title, text); });
  return yes;
}

int GuiThreadDialogs::Choose(const std::string& title, const std::string& text,
                             const std::vector<std::string>& choices) {
  int chosen = -1;
  OnGuiThread([&] { chosen = dialogs_.Choose(title, text, choices); });
  return chosen;
}

std::optional<std::string> GuiThreadDialogs::ChooseFile(const std::string& title,
                                                        const std::string& fileName) {
  std::optional<std::string> path;
  OnGuiThread([&] { path = chooser_.ChooseFile(title, fileName); });
  return path;
}

ReflashWindow::ReflashWindow(ReflashFlow& flow) : flow_(flow) {
  setWindowIcon(ReflashIcon());
  auto* layout = new QVBoxLayout(this);
  // The window grows to whatever its texts need, and never below the size it was designed at.
  layout->setSizeConstraint(QLayout::SetMinimumSize);
  const QMargins margins = layout->contentsMargins();
  // The strut keeps the window at least 450 px wide including its margins.
  layout->addStrut(450 - margins.left() - margins.right());
  button1_ = CentredButton(this, layout, "Button1");
  hint_ = WrappingLabel(this, "Hint");
  label1_ = WrappingLabel(this, "Label1", kResultPixels);
  label2_ = WrappingLabel(this, "Label2", kProgressPixels);
  label2_->setCursor(Qt::WaitCursor);
  resultNote_ = WrappingLabel(this, "ResultNote");
  for (QLabel* label : {hint_, label1_, label2_, resultNote_}) layout->addWidget(label);
  layout->addStretch();
  cancelButton_ = CentredButton(this, layout, "CancelButton");
  progressBar1_ = new QProgressBar(this);
  progressBar1_->setObjectName("ProgressBar1");
  progressBar1_->setTextVisible(false);
  progressBar1_->setFixedHeight(16);
  layout->addWidget(progressBar1_);
  // Clicks go straight to the flow; every result comes back through Render.
  connect(button1_, &QPushButton::clicked, this, [this] { flow_.Button1Click(); });
  connect(cancelButton_, &QPushButton::clicked, this, [this] { flow_.CancelButtonClick(); });
  Render();
}

void ReflashWindow::Render() {
  // The form is held by value, so every widget below is set from the same form.
  const ReflashForm f = flow_.PublishedForm();
  setWindowTitle(Q(f.caption));
  button1_->setText(Q(f.Button1.caption));
  button1_->setVisible(f.Button1.visible);
  button1_->setEnabled(f.Button1.enabled);
  cancelButton_->setText(Q(f.CancelButton.caption));
  cancelButton_->setVisible(f.CancelButton.visible);
  cancelButton_->setEnabled(f.CancelButton.enabled);
  const QColor background = palette().color(QPalette::Window);
  for (const auto& [label, model] :
       {std::pair{label1_, &f.Label1}, std::pair{label2_, &f.Label2}, std::pair{hint_, &f.Hint},
        std::pair{resultNote_, &f.ResultNote}}) {
    label->setText(Q(model->caption));
    label->setVisible(model->visible);
    const QColor colour = ToneColour(model->tone, background);
    // An invalid colour clears any earlier style sheet, so a label that was coloured goes back to
    // plain.
    label->setStyleSheet(colour.isValid() ? QString("color: %1;").arg(colour.name()) : QString());
  }
  // The maximum is raised to at least the minimum, so min 0 and max -1 give the range 0 to 0. The
  // position is then capped at that maximum.
  progressBar1_->setRange(f.ProgressBar1.min, std::max(f.ProgressBar1.min, f.ProgressBar1.max));
  progressBar1_->setValue(std::min(f.ProgressBar1.position, progressBar1_->maximum()));
}

void ReflashWindow::closeEvent(QCloseEvent* event) {
  // The window closes once the update has ended: a Cancel ends it within a second.
  if (flow_.running()) {
    flow_.CancelButtonClick();
    event->ignore();
    if (!closeWhenEnded_) {
      closeWhenEnded_ = true;
      auto* watch = new QTimer(this);
      connect(watch, &QTimer::timeout, this, [this, watch] {
        if (flow_.running()) return;
        watch->stop();
        close();
      });
      watch->start(100);
    }
    return;
  }
  // Only a window with no update running tells the flow and accepts the close.
  flow_.FormClose();
  event->accept();
}

}  // namespace glacien::reflash
