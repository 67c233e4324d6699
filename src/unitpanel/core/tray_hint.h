#pragma once

#include <string>

namespace glacien::unitpanel {

struct CentreContext;

// The tray icon's hint: the chosen reading, or the unit's state text during an alarm.
class TrayHint {
 public:
  static constexpr size_t kMaxHint = 63;

  explicit TrayHint(CentreContext& context) : c_(context) {}

  void UpdateTrayHint();
  void IconShowComboBoxChange();
  std::string ReadingText() const;
  const std::string& hint() const { return hint_; }

 private:
  CentreContext& c_;
  std::string hint_;
};

}  // namespace glacien::unitpanel
