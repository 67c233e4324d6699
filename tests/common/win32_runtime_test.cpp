#include "common/win32/win32_runtime.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include <commctrl.h>
#include <dlgs.h>

#include "common/win32/wide_text.h"
#include "common/win32/win32_dialogs.h"

namespace glacien {
namespace {

// A top-level dialog of this process with the title, once it is on screen; nothing after ten
// seconds.
HWND WaitForDialog(const wchar_t* title) {
  for (int i = 0; i < 1000; ++i) {
    if (HWND found = FindWindowW(L"#32770", title)) return found;
    Sleep(10);
  }
  return nullptr;
}

TEST(Win32Runtime, TimersAndWorkPostedFromThreadsRunOnTheLoopsThreadInOrder) {
  Win32Runtime loop;
  const auto gui = std::this_thread::get_id();
  std::vector<char> fires;
  bool allOnGui = true;
  auto fast = loop.CreateTimer([&] {
    fires.push_back('f');
    allOnGui = allOnGui && std::this_thread::get_id() == gui;
  });
  auto slow = loop.CreateTimer([&] {
    fires.push_back('s');
    if (fires.size() >= 5) loop.Quit(7);
  });
  fast->SetInterval(Millis(40));
  slow->SetInterval(Millis(100));
  fast->SetEnabled(true);
  slow->SetEnabled(true);

  std::mutex mutex;
  std::map<int, std::vector<int>> seen;
  std::vector<std::thread> workers;
  for (int w = 0; w < 4; ++w) {
    workers.emplace_back([&, w] {
      for (int i = 0; i < 200; ++i) {
        loop.Post([&, w, i] {
          allOnGui = allOnGui && std::this_thread::get_id() == gui;
          std::lock_guard lock(mutex);
          seen[w].push_back(i);
        });
      }
    });
  }
  EXPECT_EQ(loop.Run(), 7);
  for (auto& t : workers) t.join();
  EXPECT_TRUE(allOnGui);
  // Both timers fired (their order is the schedule's, tested with it).
  EXPECT_GE(std::count(fires.begin(), fires.end(), 'f'), 2);
  EXPECT_GE(std::count(fires.begin(), fires.end(), 's'), 1);
  for (int w = 0; w < 4; ++w) {
    ASSERT_EQ(seen[w].size(), 200u) << "worker " << w;
    for (int i = 0; i < 200; ++i) EXPECT_EQ(seen[w][i], i);
  }
}

// The loop waits for a timer a minute away; a timer enabled from another thread must still fire
// at its own time, on the loop's thread.
TEST(Win32Runtime, ATimerSetFromAnotherThreadWakesTheLoop) {
  Win32Runtime loop;
  std::thread::id firedOn;
  auto soon = loop.CreateTimer([&] {
    firedOn = std::this_thread::get_id();
    loop.Quit(5);
  });
  auto late = loop.CreateTimer([&] { loop.Quit(9); });
  late->SetInterval(Millis(3000));
  late->SetEnabled(true);
  soon->SetInterval(Millis(10));
  std::thread other([&] {
    Sleep(20);
    soon->SetEnabled(true);
  });
  EXPECT_EQ(loop.Run(), 5);
  other.join();
  EXPECT_EQ(firedOn, std::this_thread::get_id());
}

// A message box pumps the messages itself: the poll's timer and the workers' results must go on
// meanwhile, or an open message would stop the protection.
TEST(Win32Runtime, TimersAndPostedWorkGoOnWhileAMessageBoxIsOpen) {
  Win32Runtime loop;
  int fires = 0;
  bool posted = false;
  auto timer = loop.CreateTimer([&] {
    if (++fires == 3) loop.Post([&] { posted = true; });
    if (fires == 5) PostMessageW(FindWindowW(L"#32770", L"Modal"), WM_COMMAND, IDOK, 0);
  });
  timer->SetInterval(Millis(30));
  timer->SetEnabled(true);
  loop.Post([&] {
    EXPECT_EQ(MessageBoxW(nullptr, L"waits", L"Modal", MB_OK), IDOK);
    loop.Quit(1);
  });
  EXPECT_EQ(loop.Run(), 1);
  EXPECT_GE(fires, 5);
  EXPECT_TRUE(posted);
}

TEST(Win32Runtime, ProcessPendingEventsRunsPostedWorkAndDueTimers) {
  Win32Runtime loop;
  int ran = 0;
  int fired = 0;
  auto timer = loop.CreateTimer([&] { ++fired; });
  timer->SetInterval(Millis(10));
  timer->SetEnabled(true);
  std::thread([&] { loop.Post([&] { ++ran; }); }).join();
  loop.Sleep(Millis(30));
  loop.ProcessPendingEvents();
  EXPECT_EQ(ran, 1);
  EXPECT_EQ(fired, 1);  // late by two intervals: one fire, no burst
}

TEST(Win32Dialogs, ChoicesConfirmationsAndDismissalInUtf8) {
  Win32Dialogs dialogs("Glacien");
  const struct {
    const char* title;
    const wchar_t* wideTitle;
    WPARAM press;
    int expected;
  } cases[] = {
      {"W\u00E4hlen \u20AC", L"W\u00E4hlen \u20AC", 101, 1},
      {"Erste", L"Erste", 100, 0},
      {"Weg", L"Weg", IDCANCEL, -1},
  };
  for (const auto& c : cases) {
    std::thread presser([&] {
      HWND box = WaitForDialog(c.wideTitle);
      if (box == nullptr) return;
      if (c.press == IDCANCEL) {
        PostMessageW(box, WM_CLOSE, 0, 0);  // the title bar's close
        return;
      }
      // The buttons are controls of the dialog with the choices' ids, made after the dialog.
      HWND button = nullptr;
      for (int i = 0; i < 1000 && button == nullptr; ++i, Sleep(10))
        button = GetDlgItem(box, static_cast<int>(c.press));
      PostMessageW(button, BM_CLICK, 0, 0);
    });
    EXPECT_EQ(dialogs.Choose(c.title, "K\u00FChler 5\u00B0C", {"Eins", "Zw\u00F6lf"}), c.expected)
        << c.title;
    presser.join();
  }
  for (const int button : {IDOK, IDCANCEL}) {
    std::thread presser([&] {
      if (HWND box = WaitForDialog(L"Sicher?")) PostMessageW(box, WM_COMMAND, button, 0);
    });
    EXPECT_EQ(dialogs.Confirm("Sicher?", "Text"), button == IDOK);
    presser.join();
  }
}

TEST(Win32Dialogs, AMessageOnceRunningWaitsForNobodyAndIsNotShownTwice) {
  Win32Dialogs dialogs("Glacien \u00B0");
  dialogs.SetNonBlocking(true);
  dialogs.ShowMessage("Error: one");
  dialogs.ShowMessage("Error: one");
  EXPECT_EQ(dialogs.OpenMessages(), 1u);
  HWND box = WaitForDialog(L"Glacien \u00B0");
  ASSERT_NE(box, nullptr);
  // Only one box with that title.
  EXPECT_EQ(FindWindowExW(nullptr, box, L"#32770", L"Glacien \u00B0"), nullptr);
  PostMessageW(box, WM_COMMAND, IDOK, 0);
  for (int i = 0; i < 500 && dialogs.OpenMessages() > 0; ++i) Sleep(10);
  EXPECT_EQ(dialogs.OpenMessages(), 0u);
}

TEST(Win32Dialogs, TheFileDialogGivesTheChosenPathInUtf8OrNothing) {
  wchar_t folder[MAX_PATH];
  GetTempPathW(MAX_PATH, folder);
  const std::wstring file = std::wstring(folder) + L"K\u00FChler 5\u00B0C \u20AC.kfw";
  CloseHandle(CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
  Win32Dialogs dialogs("Glacien");
  for (const bool choose : {true, false}) {
    std::thread chooser([&] {
      HWND box = WaitForDialog(L"Open firmware");
      if (box == nullptr) return;
      if (choose) {
        // The name box of the explorer-style dialog, or of the old one.
        HWND name = GetDlgItem(box, cmb13);
        if (name == nullptr) name = GetDlgItem(box, edt1);
        SetWindowTextW(name, file.c_str());
        PostMessageW(box, WM_COMMAND, IDOK, 0);
      } else {
        PostMessageW(box, WM_COMMAND, IDCANCEL, 0);
      }
    });
    const auto chosen = dialogs.OpenFile("Open firmware", {{"Firmware (*.kfw)", "*.kfw"}});
    chooser.join();
    if (choose) {
      ASSERT_TRUE(chosen.has_value());
      EXPECT_EQ(Widen(*chosen), file);
    } else {
      EXPECT_FALSE(chosen.has_value());
    }
  }
  DeleteFileW(file.c_str());
}

}  // namespace
}  // namespace glacien
