/*
 * Shows the core's form model in five tabs, a status bar and a tray icon, and passes every user
 * action to the ControlCentre through Handle, which runs the action and then redraws every page at
 * once. Changes that come from elsewhere arrive through ModelChanged or Redraw, which call
 * RequestRender; it posts one custom event, so many requests in one turn of the loop give a single
 * Render. Nothing is drawn or handled until Attach sets centre_. In client mode there is no core:
 * RenderClient draws only the System page, and the tray actions use clientCancel_ instead. Closing
 * goes through closeEvent, which asks the core whether to hide to the tray, stay open, or quit.
 */
#include "unitpanel/ui/main_window.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLoggingCategory>
#include <QMenu>
#include <QPainter>
#include <QShortcut>
#include <QSignalBlocker>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <QWindow>

#include "common/command_line.h"
#include "common/guard.h"
#include "unitpanel/core/texts.h"
#include "unitpanel/ui/display_page.h"
#include "unitpanel/ui/help_browser.h"
#include "unitpanel/ui/history_view.h"
#include "unitpanel/ui/misc_page.h"
#include "unitpanel/ui/qt_text.h"
#include "unitpanel/ui/setup_page.h"
#include "unitpanel/ui/system_page.h"

namespace glacien::unitpanel::ui {

namespace {

// The blink period: each tick swaps images 0 and 1, so one full blink takes 600 ms.
constexpr int kAnimateIntervalMs = 300;
// Posted once for any number of drawing requests in one turn of the event loop.
const QEvent::Type kRenderEvent = static_cast<QEvent::Type>(QEvent::registerEventType());
// "glacien.window.info=true" in QT_LOGGING_RULES tells when the first reading is on the screen.
Q_LOGGING_CATEGORY(windowLog, "glacien.window", QtWarningMsg)
QIcon TrayImage(const QColor& colour, bool marked = false) {
  // A 16 by 16 image: a filled circle with a white rim, a white snowflake, and a black slash when
  // marked.
  QPixmap pixmap(16, 16);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  p.setBrush(colour);
  p.setPen(QPen(Qt::white, 1));
  p.drawEllipse(1, 1, 14, 14);
  p.setPen(QPen(Qt::white, 1.5));
  // A six-armed snowflake: the cooler's mark.
  const QPointF c(8, 8);
  // Each pass draws a 5-pixel arm turned by 90 + 60·i degrees, carried on through the centre to
  // the opposite side, so three lines make six arms; for i = 0 the line runs from (8,3) to (8,13).
  for (int i = 0; i < 3; ++i) {
    QLineF arm(c, c + QPointF(5, 0));
    arm.setAngle(90 + 60 * i);
    p.drawLine(QLineF(arm.p2(), c - (arm.p2() - c)));
  }
  if (marked) {
    // A cancelled power-off: the alarm stays, struck through.
    p.setPen(QPen(Qt::black, 2.5));
    // The slash runs from the lower left corner to the upper right.
    p.drawLine(QPointF(2, 14), QPointF(14, 2));
  }
  return QIcon(pixmap);
}

}  // namespace

// The order of the tabs fixes the indices RenderPage switches on: 0 System, 1 Setup, 2 Display, 3
// Misc., 4 History. The model names only the first four; History keeps the fixed title it is given
// here.
MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent) {
  setWindowFlags(Qt::Window | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
  tabs_ = new QTabWidget(this);
  tabs_->setObjectName("PageControl");
  systemPage_ = new SystemPage(*this);
  setupPage_ = new SetupPage(*this);
  displayPage_ = new DisplayPage(*this);
  miscPage_ = new MiscPage(*this, {onViewLog, onClearLog, onViewErrorLog, onReport});
  history_ = new HistoryView(this);
  history_->setObjectName("HistoryView");
  tabs_->addTab(systemPage_, QString());
  tabs_->addTab(setupPage_, QString());
  tabs_->addTab(displayPage_, QString());
  tabs_->addTab(miscPage_, QString());
  tabs_->addTab(history_, "History");
  setCentralWidget(tabs_);
  statusBar()->setSizeGripEnabled(false);
  // Writes the chosen tab into activePage so the core knows which page is shown. It also draws
  // that page, because a Render(kShown) draws only the page that was current at the time.
  connect(tabs_, &QTabWidget::currentChanged, this, [this](int index) {
    if (centre_ == nullptr) return;
    centre_->form().activePage = index;
    RenderPage(index);
  });
  BuildTray();
  // F1 from wherever the focus is, a text field, a spin field or an open list included: a
  // shortcut is seen before any control can keep the key for itself.
  auto* help = new QShortcut(QKeySequence(Qt::Key_F1), this);
  help->setContext(Qt::ApplicationShortcut);
  connect(help, &QShortcut::activated, this, [this] {
    if (centre_ == nullptr) return;
    // The current tab is stored before the core's help handler runs, so the core sees the page
    // that is on the screen.
    centre_->form().activePage = tabs_->currentIndex();
    centre_->HelpKeyReleased();
  });
}

MainWindow::~MainWindow() = default;

// Without a core (client mode, or before Attach) the handler is not called at all. Render uses
// kAll here because a handler may change any page. Render also clears renderPosted_, so an event
// that is still queued does nothing when it arrives.
void MainWindow::Handle(const std::function<void(ControlCentre&)>& handler) {
  if (centre_ == nullptr) return;
  handler(*centre_);
  // What the user did shows at once; a drawing asked for before is then done with.
  Render();
}

// Three ModelChanged calls in a row post one event: the first sets the flag, and the other two
// return until Render clears it.
void MainWindow::RequestRender() {
  if (renderPosted_ || centre_ == nullptr) return;
  renderPosted_ = true;
  QCoreApplication::postEvent(this, new QEvent(kRenderEvent));
}

// The queued event draws only if the request is still open; if Handle or Attach drew the model in
// between, there is nothing left to do. This drawing uses Render's default.
bool MainWindow::event(QEvent* event) {
  if (event->type() == kRenderEvent) {
    if (renderPosted_) Render();
    return true;
  }
  return QMainWindow::event(event);
}

// Pages skipped while the window was hidden are brought up to date before it appears, but only the
// current page; the other tabs are drawn when the user switches to them.
void MainWindow::showEvent(QShowEvent* event) {
  if (pageStale_) Render(Pages::kShown);
  QMainWindow::showEvent(event);
}

void MainWindow::BuildTray() {
  const QColor red(0xD0, 0x20, 0x20);
  // Images 1 and 4 share the same red, and image 5 is that red struck through.
  images_ = {
      TrayImage(QColor(0x1E, 0x6F, 0xC8)), TrayImage(red), TrayImage(QColor(0x80, 0x80, 0x80)),
      TrayImage(QColor(0xE5, 0x67, 0x01)), TrayImage(red), TrayImage(red, true)};
  setWindowIcon(images_[0]);
  tray_ = new QSystemTrayIcon(images_[0], this);
  trayMenu_ = new QMenu(this);
  // The system service's viewer has no core: its tray opens and ends the window itself.
  trayMenu_->addAction("Open", this, [this] {
    // Handle does nothing in client mode, so the window is raised here; with a core, Open1Click
    // decides.
    if (clientCancel_) BringToFront();
    Handle([](ControlCentre& c) { c.Open1Click(); });
  });
  cancelAction_ = trayMenu_->addAction(text::kCancelShutdown, this, [this] {
    if (clientCancel_) clientCancel_();
    Handle([](ControlCentre& c) { c.CancelShutdownClick(); });
  });
  // Shown only while the model's ShutdownCountDown is visible; Render and RenderClient switch it.
  cancelAction_->setVisible(false);
  trayMenu_->addSeparator();
  // Nothing is connected yet: OfferStartAtLogin gives it a slot and shows it. If that is never
  // called, the entry stays hidden.
  startAtLogin_ = trayMenu_->addAction("Start at login");
  startAtLogin_->setObjectName("StartAtLoginAction");
  startAtLogin_->setCheckable(true);
  startAtLogin_->setVisible(false);
  trayMenu_->addAction("About", this, [this] { ShowAbout(); });
  trayMenu_->addSeparator();
  trayMenu_->addAction("Exit", this, [this] {
    // Quit sets quitting_, so closeEvent skips FormCloseQuery and ends the program.
    if (clientCancel_) Quit();
    Handle([](ControlCentre& c) { c.Exit1Click(); });
  });
  tray_->setContextMenu(trayMenu_);
  connect(tray_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason r) {
    // Only a double-click raises the window; other activations are left to the context menu.
    if (r == QSystemTrayIcon::DoubleClick) BringToFront();
  });
  animation_ = new QTimer(this);
  animation_->setInterval(kAnimateIntervalMs);
  connect(animation_, &QTimer::timeout, this, [this] {
    // Only images 0 and 1 are shown while blinking; ShowImage0 picks the still image when the
    // blinking stops.
    trayImage_ = (trayImage_ + 1) % 2;
    tray_->setIcon(images_[trayImage_]);
  });
  // Without a system tray the icon stays hidden. HideToTray and changeEvent check
  // tray_->isVisible() and minimise instead.
  if (QSystemTrayIcon::isSystemTrayAvailable()) tray_->show();
}

void MainWindow::Attach(ControlCentre& centre, QString helpFile) {
  centre_ = &centre;
  helpFile_ = std::move(helpFile);
  Render();
}

// The flag is cleared even when there is no core, so a later RequestRender can post again.
void MainWindow::Render(Pages pages) {
  renderPosted_ = false;
  if (centre_ == nullptr) return;
  ++renders_;
  const FormModel& f = centre_->form();
  RenderTabs(f);
  // The action is only switched when its visibility differs from the model.
  if (cancelAction_->isVisible() != f.ShutdownCountDown.visible)
    cancelAction_->setVisible(f.ShutdownCountDown.visible);
  // A page nobody sees costs nothing: it is drawn when it is shown.
  pageStale_ = !isVisible();
  // kAll draws every page even when the window is hidden; kShown draws the current page only if
  // the window is visible.
  if (pages == Pages::kAll) {
    for (int page = 0; page < tabs_->count(); ++page) RenderPage(page);
  } else if (!pageStale_) {
    RenderPage(tabs_->currentIndex());
  }
  // Logged once: it needs a reading to exist and the window to be on the screen.
  if (!firstReadingShown_ && centre_->lastReading() && !pageStale_) {
    firstReadingShown_ = true;
    qCInfo(windowLog, "the first reading is shown");
  }
}

void MainWindow::RenderPage(int page) {
  // The check against the five counters drops indices outside 0 to 4, such as the -1 that
  // currentChanged sends when no tab is current.
  if (centre_ == nullptr || page < 0 || page >= static_cast<int>(pageRenders_.size())) return;
  ++pageRenders_[static_cast<size_t>(page)];
  switch (page) {
    case 0:
      // The System page needs only the form model. That is why RenderClient can draw it without a
      // core.
      systemPage_->Render(centre_->form());
      break;
    case 1:
      setupPage_->Render(*centre_);
      break;
    case 2:
      displayPage_->Render(*centre_);
      break;
    case 3:
      miscPage_->Render(*centre_);
      break;
    default:
      // Index 4, the History tab.
      history_->SetHistory(centre_->history(), HistoryLines(centre_->sensors()),
                           centre_->IsCelsius());
      break;
  }
}

void MainWindow::ShowAsClient(std::function<void()> cancel) {
  clientCancel_ = std::move(cancel);
  // The System page's own cancel control calls the same function as the tray action.
  systemPage_->onCancelShutdown = clientCancel_;
  // The service's settings are its own: seen through this window they are not changed.
  for (QWidget* page : {static_cast<QWidget*>(setupPage_), static_cast<QWidget*>(displayPage_),
                        static_cast<QWidget*>(miscPage_), static_cast<QWidget*>(history_)})
    page->setEnabled(false);
}

// Draws the window from a model handed in: the caption, the tabs, the System page, the tray action
// and the status text. No counters change.
void MainWindow::RenderClient(const FormModel& f) {
  RenderTabs(f);
  systemPage_->Render(f);
  cancelAction_->setVisible(f.ShutdownCountDown.visible);
  // The message is set only when it differs, so an unchanged text is not shown again.
  if (statusBar()->currentMessage() != Q(f.statusBar)) statusBar()->showMessage(Q(f.statusBar));
}

void MainWindow::RenderTabs(const FormModel& f) {
  const WindowTexts& t = f.texts;
  if (windowTitle() != Q(t.caption)) setWindowTitle(Q(t.caption));
  {
    // Blocked because setCurrentIndex would emit currentChanged, whose slot writes activePage back
    // and draws the page in the middle of this drawing.
    const QSignalBlocker block(tabs_);
    for (int i = 0; i < 4; ++i)
      if (tabs_->tabText(i) != Q(t.pages[i])) tabs_->setTabText(i, Q(t.pages[i]));
    // The model may switch only among tabs 0 to 3, and only when History is not the tab shown. For
    // example, an activePage of 2 while History is open leaves History open.
    if (f.activePage >= 0 && f.activePage < tabs_->count() - 1 &&
        tabs_->currentIndex() < tabs_->count() - 1)
      tabs_->setCurrentIndex(f.activePage);
  }
}

void MainWindow::OfferStartAtLogin(std::function<bool()> enabled,
                                   std::function<std::string(bool)> change) {
  // The check mark starts from what enabled() reports.
  startAtLogin_->setChecked(enabled());
  startAtLogin_->setVisible(true);
  connect(startAtLogin_, &QAction::triggered, this, [this, enabled, change](bool on) {
    const std::string problem = change(on);
    // Any message from change is shown in the status bar after kErrorPrefix.
    if (!problem.empty()) ReportProblem(std::string(kErrorPrefix) + problem);
    // Blocked so that setting the mark back does not reach listeners as a fresh change.
    const QSignalBlocker block(startAtLogin_);
    startAtLogin_->setChecked(enabled());  // what is on the disk, whatever happened
  });
}

void MainWindow::ShowAbout() {
  // A new dialog for each call, deleted when it closes.
  auto* box = new QDialog(this);
  box->setObjectName("AboutBox");
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->setWindowTitle("About");
  auto* layout = new QVBoxLayout(box);
  auto* text = new QLabel(box);
  text->setObjectName("AboutText");
  text->setTextFormat(Qt::RichText);
  // The inserted texts are escaped because the label reads rich text. "help" and "logs" are names
  // handled by linkActivated, not addresses.
  text->setText(QString("<p><b>%1</b></p><p>Version %2</p><p>%3</p>"
                        "<p><a href=\"help\">Help</a> &nbsp; <a href=\"logs\">Logs folder</a></p>")
                    .arg(QString(text::kWindowCaption).toHtmlEscaped(),
                         QString(ProgramVersion()).toHtmlEscaped(),
                         QString(text::kLicence).toHtmlEscaped()));
  text->setTextInteractionFlags(Qt::TextBrowserInteraction);
  connect(text, &QLabel::linkActivated, this, [this](const QString& link) {
    if (link == "help") {
      ShowHelp(0);
    } else if (!logFolder_.isEmpty()) {
      lastOpenedFolder_ = logFolder_;
      if (qEnvironmentVariableIsEmpty("GLACIEN_NO_EXTERNAL_VIEWER"))
        QDesktopServices::openUrl(QUrl::fromLocalFile(logFolder_));
    }
  });
  layout->addWidget(text);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, box);
  // Close emits rejected; closing the box then deletes it.
  connect(buttons, &QDialogButtonBox::rejected, box, &QDialog::close);
  layout->addWidget(buttons);
  box->show();
}

void MainWindow::ShowInPlace() {
  // Back where it was: a hidden window is otherwise placed anew by the window manager.
  if (!isVisible() && !placeBeforeTray_.isEmpty()) restoreGeometry(placeBeforeTray_);
  showNormal();
  raise();
}

void MainWindow::BringToFront() {
  ShowInPlace();
  activateWindow();
}

void MainWindow::ShowForAlarm() {
  // The window system decides on activation when the window is mapped, from the window's own
  // property, which Qt sets only when the native window is created.
  setAttribute(Qt::WA_ShowWithoutActivating, true);
  // windowHandle is null until a native window exists; in that case the attribute set above is
  // what counts when it is created.
  if (QWindow* native = windowHandle()) native->setProperty("_q_showWithoutActivating", true);
  ShowInPlace();
  // The user's own "Open" activates as before.
  setAttribute(Qt::WA_ShowWithoutActivating, false);
  if (QWindow* native = windowHandle()) native->setProperty("_q_showWithoutActivating", false);
  // QApplication::alert asks the window system to flag the window when it is not active.
  MarkUrgent();
}

void MainWindow::ShowHelp(int context) {
  QUrl url = QUrl::fromLocalFile(helpFile_);
  // Context 0 opens "#contents"; any other number n opens "#context-n", so 12 gives the help file
  // at "#context-12".
  url.setFragment(context == 0 ? QString("contents") : "context-" + QString::number(context));
  lastHelpUrl_ = url.toString();
  // The browser is created on the first request and then reused.
  if (help_ == nullptr) help_ = new HelpBrowser(this);
  help_->Open(url);
}

void MainWindow::StatusBarChanged(const std::string& text) {
  statusBar()->showMessage(Q(text));
}

// The same status bar as StatusBarChanged, so the next status text replaces the problem.
void MainWindow::ReportProblem(const std::string& text) {
  statusBar()->showMessage(Q(text));
}

void MainWindow::MarkUrgent() {
  QApplication::alert(this);
}

void MainWindow::Quit() {
  // The flag must be set before close(), because closeEvent reads it straight away.
  quitting_ = true;
  close();
}

void MainWindow::HideToTray() {
  // With no tray icon to restore from, the window is minimised instead of hidden.
  if (!tray_->isVisible()) {
    showMinimized();
    return;
  }
  // The place is saved only while the window is visible, so a second call while hidden keeps the
  // first place.
  if (isVisible()) placeBeforeTray_ = saveGeometry();
  hide();
}

void MainWindow::SetAnimate(bool on) {
  if (on && !animation_->isActive()) animation_->start();
  if (!on && animation_->isActive()) {
    animation_->stop();
    // Stopping the blink shows the still image for the current state.
    ShowImage0();
  }
}

void MainWindow::ShowImage0() {
  trayImage_ = 0;
  int still = 0;
  // The missing unit outranks every state: noUnit_ with kCritical shows image 2. kNormal, and any
  // state not listed, shows image 0.
  if (noUnit_)
    still = 2;
  else if (state_ == TrayState::kWarning)
    still = 3;
  else if (state_ == TrayState::kCritical)
    still = 4;
  else if (state_ == TrayState::kCancelledCritical)
    still = 5;
  tray_->setIcon(images_[still]);
}

void MainWindow::ShowState(TrayState state) {
  state_ = state;
  // While the icon blinks, the state is only stored; ShowImage0 applies it when SetAnimate stops
  // the blink.
  if (!animation_->isActive()) ShowImage0();
}

void MainWindow::ShowNoUnit(bool noUnit) {
  noUnit_ = noUnit;
  if (!animation_->isActive()) ShowImage0();
}

void MainWindow::SetHint(const std::string& hint) {
  tray_->setToolTip(Q(hint));
}

void MainWindow::closeEvent(QCloseEvent* event) {
  // A viewer of the system service ends with its window: the protection is the service's.
  if (centre_ != nullptr && !closing_ && !quitting_) {
    switch (centre_->FormCloseQuery()) {
      case ControlCentre::CloseAnswer::kKeepInTray:
        event->ignore();
        HideToTray();
        return;
      case ControlCentre::CloseAnswer::kStay:
        event->ignore();
        return;
      case ControlCentre::CloseAnswer::kQuit:
        break;
    }
  }
  // closing_ is set right after, so FormClose runs at most once even if the window gets closed
  // again.
  if (centre_ != nullptr && !closing_) centre_->FormClose();
  closing_ = true;
  tray_->hide();
  event->accept();
  // An accepted close always ends the event loop, so the program does not go on without its
  // window.
  QApplication::quit();
}

void MainWindow::changeEvent(QEvent* event) {
  // Minimising hides the window to the tray; the program keeps working as before.
  if (event->type() == QEvent::WindowStateChange && isMinimized() && tray_->isVisible())
    QTimer::singleShot(0, this, [this] {
      if (isMinimized()) HideToTray();
    });
  QMainWindow::changeEvent(event);
}

}  // namespace glacien::unitpanel::ui
