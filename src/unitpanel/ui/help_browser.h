#pragma once

#include <QDialog>
#include <QUrl>

class QTextBrowser;

namespace glacien::unitpanel::ui {

// The installed help, shown inside the program: an external viewer would drop the section's
// anchor and open every page's help at the top.
class HelpBrowser final : public QDialog {
 public:
  explicit HelpBrowser(QWidget* parent = nullptr);
  // Shows `url` (a local file with the section as its fragment) and brings the window up.
  void Open(const QUrl& url);
  QUrl source() const;
  QTextBrowser* browser() const { return browser_; }

 private:
  QTextBrowser* browser_;
  QUrl requested_;
};

}  // namespace glacien::unitpanel::ui
