// unitpanel.exe, the window program, as a user starts it against the simulated unit: its window
// is found by its class and closed as a person closes it, the answer to the close question
// already stored. Shares the registry key and the single-instance mutex with the other program
// tests under Wine, so it never runs beside them.
#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "common/win32/wide_text.h"

namespace glacien {
namespace {

using namespace std::chrono_literals;

constexpr wchar_t kSimulateKey[] = L"software\\norvane\\kaltrix controler simulate";
constexpr wchar_t kCloseKeepsRunning[] = L"Close Keeps Running";

std::string Slurp(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

template <typename Condition>
bool WaitFor(Condition condition, std::chrono::milliseconds most) {
  const auto end = std::chrono::steady_clock::now() + most;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(100ms);
  }
  return true;
}

class WindowProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = std::filesystem::temp_directory_path() / "glacien-window-program";
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_);
    trace_ = folder_ / "trace.txt";
  }
  void TearDown() override {
    for (PROCESS_INFORMATION* p : {&process_, &second_}) {
      if (p->hProcess == nullptr) continue;
      if (WaitForSingleObject(p->hProcess, 0) == WAIT_TIMEOUT) TerminateProcess(p->hProcess, 99);
      CloseHandle(p->hProcess);
      CloseHandle(p->hThread);
    }
    SetCloseChoice(-1);
  }
  // The answer to "close or keep in the tray" as the program stored it: 1 keep, 0 close, -1
  // none (the program asks).
  static void SetCloseChoice(int keep) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, kSimulateKey, 0, nullptr, 0, KEY_ALL_ACCESS,
                              nullptr, &key, nullptr),
              ERROR_SUCCESS);
    if (keep < 0) {
      RegDeleteValueW(key, kCloseKeepsRunning);
    } else {
      const DWORD value = static_cast<DWORD>(keep);
      RegSetValueExW(key, kCloseKeepsRunning, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value),
                     sizeof value);
    }
    RegCloseKey(key);
  }
  static PROCESS_INFORMATION Launch(const std::wstring& arguments) {
    std::wstring command = L"\"" + Widen(GLACIEN_UNITPANEL_EXE) + L"\" " + arguments;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    EXPECT_TRUE(CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                               nullptr, &startup, &process));
    return process;
  }
  void Start() {
    process_ = Launch(L"--simulate --trace \"" + trace_.wstring() + L"\"");
    ASSERT_NE(process_.hProcess, nullptr);
    ASSERT_TRUE(WaitFor([&] { return (window_ = WindowOf(process_.dwProcessId)) != nullptr; }, 60s))
        << "no control centre window";
    // Running: the unit answers its polls.
    ASSERT_TRUE(WaitFor([&] { return Slurp(trace_).find("IN  ") != std::string::npos; }, 60s))
        << Slurp(trace_);
  }
  static HWND WindowOf(DWORD process) {
    struct Search {
      DWORD process;
      HWND found;
    } search{process, nullptr};
    EnumWindows(
        [](HWND window, LPARAM l) -> BOOL {
          auto* s = reinterpret_cast<Search*>(l);
          DWORD owner = 0;
          GetWindowThreadProcessId(window, &owner);
          wchar_t name[64] = {};
          GetClassNameW(window, name, 64);
          if (owner != s->process || std::wstring(name) != L"GlacienControlCentre") return TRUE;
          s->found = window;
          return FALSE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
  }
  DWORD ExitCode(std::chrono::milliseconds most) {
    EXPECT_EQ(WaitForSingleObject(process_.hProcess, static_cast<DWORD>(most.count())),
              WAIT_OBJECT_0)
        << "the program did not end";
    DWORD code = 1234;
    GetExitCodeProcess(process_.hProcess, &code);
    return code;
  }
  // The close sequence reached the unit: display line 2 blanked.
  bool ClosedTheUnit() {
    return Slurp(trace_).find("OUT 0x02 len 28 success : 01 07 02 20 20 20") != std::string::npos;
  }

  std::filesystem::path folder_, trace_;
  PROCESS_INFORMATION process_{}, second_{};
  HWND window_ = nullptr;
};

TEST_F(WindowProgram, ClosingTheWindowEndsTheProgramWithItsCloseSequence) {
  SetCloseChoice(0);
  Start();
  EXPECT_TRUE(IsWindowVisible(window_));
  PostMessageW(window_, WM_CLOSE, 0, 0);
  EXPECT_EQ(ExitCode(60s), 0u);
  EXPECT_TRUE(ClosedTheUnit()) << Slurp(trace_);
}

TEST_F(WindowProgram, ClosingHidesToTheTrayASecondStartBringsItBackAndLogOffEndsIt) {
  SetCloseChoice(1);
  Start();
  PostMessageW(window_, WM_CLOSE, 0, 0);
  ASSERT_TRUE(WaitFor([&] { return !IsWindowVisible(window_); }, 10s)) << "not hidden";
  std::this_thread::sleep_for(2s);
  EXPECT_EQ(WaitForSingleObject(process_.hProcess, 0), static_cast<DWORD>(WAIT_TIMEOUT))
      << "the program ended instead of staying in the tray";
  EXPECT_FALSE(ClosedTheUnit());

  // A second start finds the first, brings its window back and ends.
  second_ = Launch(L"--simulate");
  ASSERT_EQ(WaitForSingleObject(second_.hProcess, 60000), WAIT_OBJECT_0);
  DWORD code = 1234;
  GetExitCodeProcess(second_.hProcess, &code);
  EXPECT_EQ(code, 0u);
  EXPECT_TRUE(WaitFor([&] { return IsWindowVisible(window_) != FALSE; }, 10s)) << "not restored";

  // The session ends: no question, and the unit still hears the close.
  SendMessageTimeoutW(window_, WM_QUERYENDSESSION, 0, 0, SMTO_NORMAL, 10000, nullptr);
  SendMessageTimeoutW(window_, WM_ENDSESSION, TRUE, 0, SMTO_NORMAL, 10000, nullptr);
  EXPECT_EQ(ExitCode(60s), 0u);
  EXPECT_TRUE(ClosedTheUnit()) << Slurp(trace_);
}

}  // namespace
}  // namespace glacien
