#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "common/utf8_path.h"
#include "platform/windows/mapi_mail_system.h"
#include "platform/windows/shell_launcher.h"
#include "platform/windows/single_instance.h"
#include "platform/windows/wide_text.h"
#include "platform/windows/windows_cpu_counters.h"
#include "platform/windows/windows_places.h"
#include "platform/windows/windows_power.h"
#include "support/recording_dialogs.h"
#include "support/temp_dir.h"
#include "unitpanel/core/mail_report.h"

namespace glacien::platform {
namespace {

using glacien::testing::ReadFileBytes;
using glacien::testing::TempDir;
using glacien::testing::WriteFileBytes;
using namespace std::chrono_literals;

// A folder name no ANSI code page holds.
const std::string kWideFolder = "K\xC3\xBChler \xE2\x9D\x84 \xE6\xB8\xA9\xE5\xBA\xA6";

TEST(WindowsPower, EnablesTheShutdownPrivilegeThenAsksForAPowerOff) {
  unsigned flagsSeen = 0;
  unsigned long reasonSeen = 0;
  // The injected callback takes the place of the shutdown call and records the flags and reason it
  // was given; returning true reports success.
  WindowsPower power([&](unsigned flags, unsigned long reason) {
    flagsSeen = flags;
    reasonSeen = reason;
    return true;
  });
  EXPECT_EQ(power.RequestPowerOff(), "");
  EXPECT_EQ(flagsSeen, static_cast<unsigned>(EWX_POWEROFF | EWX_FORCEIFHUNG));
  EXPECT_EQ(reasonSeen & SHTDN_REASON_FLAG_PLANNED, SHTDN_REASON_FLAG_PLANNED);
  // Read after the request: by then the privilege must be both held and enabled.
  const ShutdownPrivilege privilege = ReadShutdownPrivilege();
  EXPECT_TRUE(privilege.held);
  EXPECT_TRUE(privilege.enabled);

  WindowsPower refused([](unsigned, unsigned long) {
    // The last error is set before failing so the refusal carries a known code.
    SetLastError(ERROR_ACCESS_DENIED);
    return false;
  });
  const std::string problem = refused.RequestPowerOff();
  EXPECT_TRUE(problem.starts_with("The PC cannot be switched off (Windows refused")) << problem;
}

TEST(WindowsCpuCounters, BothWaysCountTheSameProcessorTime) {
  WindowsCpuCounters counters;
  const auto performance1 = WindowsCpuCounters::ReadProcessorPerformance();
  const auto system1 = WindowsCpuCounters::ReadSystemTimes();
  const auto tsc1 = counters.ReadCycleCounter();
  const auto start = std::chrono::steady_clock::now();
  // Spins instead of sleeping so a core stays busy and both counters advance over the same 300 ms.
  while (std::chrono::steady_clock::now() - start < 300ms) {
  }
  const auto performance2 = WindowsCpuCounters::ReadProcessorPerformance();
  const auto system2 = WindowsCpuCounters::ReadSystemTimes();
  const auto tsc2 = counters.ReadCycleCounter();
  ASSERT_TRUE(performance1 && performance2 && system1 && system2);
  EXPECT_LE(performance2->idle, performance2->total);
  EXPECT_GT(performance2->total, performance1->total);
  // A wrong record layout (the 32-bit one is 44 bytes) sums the wrong fields.
  const double perfDelta = static_cast<double>(performance2->total - performance1->total);
  const double systemDelta = static_cast<double>(system2->total - system1->total);
  // The tolerance is half the system delta plus a fixed 200000: a system delta of 3000000 accepts
  // any perfDelta from 1300000 to 4700000.
  EXPECT_NEAR(perfDelta, systemDelta, 0.5 * systemDelta + 200000);
  ASSERT_TRUE(tsc1 && tsc2);
  EXPECT_GT(*tsc2, *tsc1);
  const auto mhz = counters.ReportedSpeedMhz();
  ASSERT_TRUE(mhz.has_value());
  EXPECT_GT(*mhz, 0);
}

// A file type whose "open" verb runs the probe, as a viewer association would.
struct ViewerFixture : ::testing::Test {
  TempDir dir;
  void SetUp() override {
    // Both the probe path and %1 are quoted so the file name, with its spaces, reaches the probe
    // as one argument.
    const std::wstring command = L"\"" + Widen(GLACIEN_ARGV_PROBE) + L"\" \"%1\"";
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CLASSES_ROOT, L".glacienlog", 0, nullptr, 0, KEY_ALL_ACCESS,
                              nullptr, &key, nullptr),
              ERROR_SUCCESS);
    // The default value of ".glacienlog" names the ProgID; sizeof on the literal counts its null,
    // 15 wide characters or 30 bytes.
    RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(L"GlacienTestLog"),
                   sizeof(L"GlacienTestLog"));
    RegCloseKey(key);
    ASSERT_EQ(RegCreateKeyExW(HKEY_CLASSES_ROOT, L"GlacienTestLog\\shell\\open\\command", 0,
                              nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(command.c_str()),
                   static_cast<DWORD>((command.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(key);
  }
  void TearDown() override {
    // Both keys are removed so the association does not outlive the test.
    RegDeleteTreeW(HKEY_CLASSES_ROOT, L".glacienlog");
    RegDeleteTreeW(HKEY_CLASSES_ROOT, L"GlacienTestLog");
  }
};

TEST_F(ViewerFixture, TheAssociatedViewerGetsTheWholeFileNameAndIsNotWaitedFor) {
  const std::filesystem::path folder = dir.path() / PathFromUtf8(kWideFolder);
  std::filesystem::create_directories(folder);
  const std::filesystem::path log = folder / "Error log.glacienlog";
  WriteFileBytes(log, "x");
  ShellLauncher launcher;
  // An empty string means success; any other text is the problem to show.
  EXPECT_EQ(launcher.OpenInViewer(Utf8FromPath(log)), "");
  std::filesystem::path opened = log;
  opened += ".opened";
  // The launcher does not wait for the viewer, so the test polls up to 100 times at 100 ms, ten
  // seconds in all.
  for (int i = 0; i < 100 && !std::filesystem::exists(opened); ++i)
    std::this_thread::sleep_for(100ms);
  const std::string seen = ReadFileBytes(opened);
  // The probe writes raw wide characters without a terminator, so the byte count divided by
  // sizeof(wchar_t) is the name's length.
  EXPECT_EQ(
      std::wstring(reinterpret_cast<const wchar_t*>(seen.data()), seen.size() / sizeof(wchar_t)),
      log.wstring());

  const std::string problem = launcher.OpenInViewer(Utf8FromPath(folder / "missing.glacienlog"));
  EXPECT_TRUE(problem.starts_with("The viewer could not be started for ")) << problem;
}

struct MapiFixture : ::testing::Test {
  TempDir dir;
  std::filesystem::path record = dir / "mapi.txt";
  glacien::testing::RecordingDialogs dialogs;
  unitpanel::StatusMessages messages;

  void SetUp() override {
    SetEnvironmentVariableW(L"GLACIEN_MAPI_RECORD", record.wstring().c_str());
    for (const wchar_t* name :
         {L"GLACIEN_MAPI_LOGON", L"GLACIEN_MAPI_LOGON_UI", L"GLACIEN_MAPI_SEND"})
      SetEnvironmentVariableW(name, nullptr);
  }
  std::vector<std::string> Messages() { return {messages.begin(), messages.end()}; }
};

TEST_F(MapiFixture, TheReportReachesTheMailClientWithItsAttachment) {
  const std::filesystem::path folder = dir.path() / PathFromUtf8(kWideFolder);
  std::filesystem::create_directories(folder);
  const std::filesystem::path log = folder / "Error.log";
  WriteFileBytes(log, "Timestamp\tCpu speed\t\r\n");
  // make_preferred gives the path Windows separators before it is passed on as a wide string.
  MapiMailSystem mapi(std::filesystem::path(GLACIEN_STANDIN_MAPI).make_preferred().wstring());
  unitpanel::MailReport report(mapi, dialogs);
  const std::string file = Utf8FromPath(log);
  report.SendButtonClick(&file, "support@example.com", messages);

  EXPECT_EQ(Messages(),
            (std::vector<std::string>{"Initializing Mail Interface",
                                      "Complete Logging in to the Mail System", "Logged In",
                                      "Sending File", "File sent", "Logging off the Mail System"}));
  // The recipient's name and address both carry an SMTP: prefix, and the position is -1. The
  // attachment line ends with the log's own \r\n followed by the record's \n.
  EXPECT_EQ(ReadFileBytes(record),
            "logon 0\n"
            "send session=42 flags=0\n"
            "subject=Error.log\n"
            "note=This is an autosent error report\n"
            "recipients=1 class=1 name=SMTP:support@example.com "
            "address=SMTP:support@example.com\n"
            "files=1 name=Error.log position=-1\n"
            "attachment=Timestamp\tCpu speed\t\r\n\n"
            "logoff session=42\n");
}

TEST_F(MapiFixture, FailedLogonsAndSendsBecomeTheirTexts) {
  // Logon answers 3 without the UI flag and 8 with it; the record must then show a logon with
  // flags 1, MAPI_LOGON_UI.
  SetEnvironmentVariableW(L"GLACIEN_MAPI_LOGON", L"3");
  SetEnvironmentVariableW(L"GLACIEN_MAPI_LOGON_UI", L"8");
  // Send answers 11, which the report shows as the attach failure.
  SetEnvironmentVariableW(L"GLACIEN_MAPI_SEND", L"11");
  const std::filesystem::path log = dir / "Error.log";
  WriteFileBytes(log, "x");
  MapiMailSystem mapi(std::filesystem::path(GLACIEN_STANDIN_MAPI).make_preferred().wstring());
  unitpanel::MailReport report(mapi, dialogs);
  const std::string file = Utf8FromPath(log);
  report.SendButtonClick(&file, "Support", messages);
  EXPECT_EQ(Messages(),
            (std::vector<std::string>{
                "Initializing Mail Interface", "Complete Logging in to the Mail System",
                "Error sending mail: Mail system busy.  Try to transmit later", "Logged In",
                "Sending File", "Error sending mail: Unable to attach file",
                "Logging off the Mail System"}));
  EXPECT_NE(ReadFileBytes(record).find("logon 1\n"), std::string::npos);
  // A recipient without @ is passed on as given, with no SMTP: prefix.
  EXPECT_NE(ReadFileBytes(record).find("name=Support address=Support"), std::string::npos);
}

TEST_F(MapiFixture, OnlyAPlainFileIsHandedToTheMailClient) {
  const struct {
    const char* what;
    std::filesystem::path attachment;
  } cases[] = {
      {"missing log", dir / "gone.log"},
      {"a folder as the log", dir.path()},
  };
  for (const auto& c : cases) {
    // Cleared per case so one case's error message cannot satisfy the next.
    messages.clear();
    MapiMailSystem mapi(std::filesystem::path(GLACIEN_STANDIN_MAPI).make_preferred().wstring());
    unitpanel::MailReport report(mapi, dialogs);
    const std::string file = Utf8FromPath(c.attachment);
    report.SendButtonClick(&file, "support@example.com", messages);
    EXPECT_NE(
        std::find(messages.begin(), messages.end(), "Error sending mail: Unable to attach file"),
        messages.end())
        << c.what;
    // The record file is shared by both cases; no "send " line at all shows that neither case
    // reached MAPISendMail.
    EXPECT_EQ(ReadFileBytes(record).find("send "), std::string::npos) << c.what;
  }
}

TEST(MapiMailSystem, AMissingLibraryOrMissingFunctionsAreNamed) {
  MapiMailSystem missing(L"no-such-mapi.dll");
  // A library that cannot be loaded gives one message. kernel32 loads but exports none of the
  // three functions, so each is named, in this order.
  EXPECT_EQ(missing.Load(), std::vector<std::string>{"Unable to find MAPI32 Library"});
  MapiMailSystem foreign(L"kernel32.dll");
  EXPECT_EQ(foreign.Load(),
            (std::vector<std::string>{"Unable to find MAPISendMail", "Unable to find MAPILogon",
                                      "Unable to find MAPILogoff"}));
}

TEST(WindowsPlaces, LogsGoToTheUsersLocalApplicationData) {
  wchar_t local[MAX_PATH] = {};
  ASSERT_GT(GetEnvironmentVariableW(L"LOCALAPPDATA", local, MAX_PATH), 0u);
  EXPECT_EQ(LogFolder(), std::filesystem::path(local) / L"Glacien");
  wchar_t self[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  // The program folder is the directory of the running executable, here the test binary.
  EXPECT_EQ(ProgramFolder(), std::filesystem::path(self).parent_path());
}

TEST(WindowsPlaces, TimestampsAreLocalAndLeaveOutMidnight) {
  // Local midnight and noon of 15 December 2026, through the system's own time-zone rules.
  auto localMoment = [](WORD hour) {
    // The fields are year, month, day of week, day, hour, minute, second and millisecond; a null
    // zone makes TzSpecificLocalTimeToSystemTime use the current one.
    SYSTEMTIME local{2026, 12, 2, 15, hour, 0, 0, 0}, universal{};
    TzSpecificLocalTimeToSystemTime(nullptr, &local, &universal);
    FILETIME ft{};
    SystemTimeToFileTime(&universal, &ft);
    const int64_t ticks = (static_cast<int64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
    return std::chrono::system_clock::time_point(
        std::chrono::microseconds((ticks - 116444736000000000LL) / 10));
  };
  const std::string midnight = WindowsTimestampText(localMoment(0));
  const std::string noon = WindowsTimestampText(localMoment(12));
  EXPECT_NE(midnight.find("2026"), std::string::npos) << midnight;
  // No space at midnight means the time part is left out entirely; noon must be that same date
  // text followed by a space and a time.
  EXPECT_EQ(midnight.find(' '), std::string::npos) << midnight;
  EXPECT_TRUE(noon.starts_with(midnight + " ")) << noon;
  EXPECT_NE(noon.find("12"), std::string::npos) << noon;
}

TEST(SingleInstance, TheSecondStartEndsAndRestoresTheRunningWindow) {
  const std::wstring title =
      L"Glacien single-instance test " + std::to_wstring(GetCurrentProcessId());
  HWND window = CreateWindowExW(0, L"STATIC", title.c_str(), WS_OVERLAPPEDWINDOW, 0, 0, 200, 100,
                                nullptr, nullptr, nullptr, nullptr);
  // Without a desktop no window can be made, so the test is skipped rather than failed.
  if (window == nullptr) GTEST_SKIP() << "no display to create a window on";
  ShowWindow(window, SW_MINIMIZE);
  ASSERT_TRUE(IsIconic(window));

  SingleInstance first;
  // The claimed name carries the process id so parallel test runs do not collide.
  EXPECT_TRUE(first.Claim(L"glacien-test-" + std::to_wstring(GetCurrentProcessId()), title));
  SingleInstance second;
  // A second Claim on the same name fails and brings back the window with the given title, so it
  // is no longer minimised.
  EXPECT_FALSE(second.Claim(L"glacien-test-" + std::to_wstring(GetCurrentProcessId()), title));
  EXPECT_FALSE(IsIconic(window));
  DestroyWindow(window);
}

}  // namespace
}  // namespace glacien::platform
