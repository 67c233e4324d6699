#pragma once

#include <QCoreApplication>
#include <QPalette>
#include <QTabWidget>

#include <gtest/gtest.h>

#include "common/manual_clock.h"
#include "sim/sim_backend.h"
#include "sim/sim_unit.h"
#include "support/recording_dialogs.h"
#include "unitpanel/centre_fixture.h"
#include "unitpanel/core/control_centre.h"
#include "unitpanel/core/memory_settings_store.h"
#include "unitpanel/ui/main_window.h"

namespace glacien::testing {

// A dark theme as desktops give it: light text on dark grey.
inline QPalette DarkPalette() {
  QPalette p;
  const QColor window(0x35, 0x35, 0x35), base(0x24, 0x24, 0x24), text(0xEE, 0xEE, 0xEE);
  p.setColor(QPalette::Window, window);
  p.setColor(QPalette::WindowText, text);
  p.setColor(QPalette::Base, base);
  p.setColor(QPalette::AlternateBase, window);
  p.setColor(QPalette::Text, text);
  p.setColor(QPalette::Button, window);
  p.setColor(QPalette::ButtonText, text);
  p.setColor(QPalette::PlaceholderText, QColor(0x80, 0x80, 0x80));
  p.setColor(QPalette::Highlight, QColor(0x2A, 0x82, 0xDA));
  p.setColor(QPalette::Mid, QColor(0x50, 0x50, 0x50));
  p.setColor(QPalette::Midlight, QColor(0x45, 0x45, 0x45));
  return p;
}

// The real window with the whole core behind it, on the simulated unit in virtual time. Every
// timer that fires renders the window, as in the program.
class WindowFixture : public ::testing::Test {
 protected:
  enum Page { kSystem = 0, kSetup = 1, kDisplay = 2, kMisc = 3, kHistory = 4 };

  void SetUp() override {
    unit.SetStatus(1);
    unit.SetHours(1234);  // a unit that has run a while
    ASSERT_TRUE(centre.Create());
    window.Attach(centre, "unitpanel.html");
    window.show();
  }

  // Runs the program for a while; the window draws what changed when its event loop turns.
  void Run(Millis duration) {
    clock.AdvanceBy(duration);
    QCoreApplication::sendPostedEvents();
  }
  // One more poll and its reply.
  void Poll() { Run(Millis(3000)); }

  template <typename T>
  T* Find(const QString& name) {
    T* found = window.findChild<T*>(name);
    EXPECT_NE(found, nullptr) << "no control named " << name.toStdString();
    return found;
  }
  QWidget* PageWidget(Page page) { return window.tabs()->widget(page); }

  ManualClock clock;
  RecordingDialogs dialogs;
  unitpanel::MemorySettingsStore store;
  RecordingPower power;
  RecordingSound sound;
  sim::SimUnit unit;
  sim::SimBackend backend{unit, clock, clock};
  usb::UsbLink link{backend, clock, dialogs, usb::UsbLink::Flavor::kControlCentre};
  // The window is the core's shell and tray, so it lives longer than the core.
  unitpanel::ui::MainWindow window;
  RecordingProgramLauncher programs;
  unitpanel::ControlCentre centre{{.clock = clock,
                                   .timers = clock,
                                   .events = clock,
                                   .dialogs = dialogs,
                                   .store = store,
                                   .power = power,
                                   .sound = sound,
                                   .tray = window,
                                   .shell = window,
                                   .link = link,
                                   .launcher = &programs,
                                   .updaterProgram = "reflash"}};
};

}  // namespace glacien::testing
