#include "unitpanel/ui/help_browser.h"

#include <QDialogButtonBox>
#include <QFileInfo>
#include <QPushButton>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace glacien::unitpanel::ui {

HelpBrowser::HelpBrowser(QWidget* parent) : QDialog(parent) {
  setObjectName("HelpBrowser");
  setWindowTitle("Glacien Control Centre Help");
  browser_ = new QTextBrowser(this);
  // Links to the web go to the desktop's browser; the help's own links stay here.
  browser_->setOpenExternalLinks(true);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::close);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(browser_);
  layout->addWidget(buttons);
  const QFontMetrics metrics(font());
  resize(metrics.horizontalAdvance('x') * 80, metrics.height() * 36);
}

void HelpBrowser::Open(const QUrl& url) {
  if (QFileInfo::exists(url.toLocalFile())) {
    browser_->setSource(url);
  } else {
    browser_->setSource(QUrl());
    browser_->setPlainText("The help is not installed: " + url.toLocalFile() + " is missing.");
  }
  // setSource scrolls to the fragment only when it loads a new document.
  if (!url.fragment().isEmpty()) browser_->scrollToAnchor(url.fragment());
  show();
  raise();
  activateWindow();
  requested_ = url;
}

QUrl HelpBrowser::source() const {
  return requested_;
}

}  // namespace glacien::unitpanel::ui
