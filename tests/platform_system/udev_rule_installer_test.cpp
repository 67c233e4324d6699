/*
 * Checks how the program finds, offers and installs the udev rule that names its USB unit.
 * RulesTextNamesUnit decides from rule text alone. UdevRuleInstaller looks through a list of rule
 * folders, asks through the dialogs when prompting is allowed, and runs install under pkexec with
 * the compiled-in rule on stdin, telling the user each outcome. Here every folder lies in a
 * temporary root, and pkexec is a shell script that records its arguments and environment, then
 * runs the command as this user or exits with a chosen code.
 */
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/linux/system/udev_rule_installer.h"
#include "platform_system/qt_app.h"
#include "support/recording_dialogs.h"

namespace glacien::platform {
namespace {

namespace fs = std::filesystem;

void WriteFile(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(RulesTextNamesUnitTest, NeedsBothIdsOnOneRuleLine) {
  struct Case {
    const char* text;
    bool names;
  };
  // A rule names the unit only when vendor and product ids stand on one uncommented line; hex case
  // does not matter, and a different product id or empty text does not count.
  const Case cases[] = {
      {R"(SUBSYSTEM=="usb", ATTRS{idVendor}=="11dc", ATTRS{idProduct}=="0067", TAG+="uaccess")",
       true},
      {R"(ATTRS{idVendor}=="11DC", ATTRS{idProduct}=="0067", MODE="0666")", true},
      {"# ATTRS{idVendor}==\"11dc\", ATTRS{idProduct}==\"0067\"\n", false},
      {"ATTRS{idVendor}==\"11dc\"\nATTRS{idProduct}==\"0067\"\n", false},
      {R"(ATTRS{idVendor}=="11dc", ATTRS{idProduct}=="0068")", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(RulesTextNamesUnit(c.text), c.names) << c.text;
}

TEST(RulesTextNamesUnitTest, ShippedRuleGrantsTheSeatUser) {
  const std::string shipped = ReadFile(GLACIEN_PACKAGING_DIR "/60-glacien.rules");
  EXPECT_TRUE(RulesTextNamesUnit(shipped));
  EXPECT_NE(shipped.find(R"(TAG+="uaccess")"), std::string::npos);
  // The program installs the packaged rule as it was when the program was built.
  EXPECT_EQ(ShippedUdevRule(), shipped);
  // By default the installer calls pkexec by its absolute path.
  EXPECT_EQ(UdevRuleInstaller::Options().pkexec, "/usr/bin/pkexec");
}

class UdevRuleInstallerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::QtApp();
    ASSERT_TRUE(tmp_.isValid());
    root_ = tmp_.path().toStdString();
    // A rules folder with a blank in it must still reach install as one argument.
    fs::create_directories(root_ / "etc rules");
    // The fake pkexec writes these two files, so their absence shows that pkexec never ran.
    pkexecArgs_ = root_ / "pkexec-args";
    pkexecEnv_ = root_ / "pkexec-env";
  }

  // A pkexec that records its arguments and runs the command as this user, or fails with `code`.
  fs::path FakePkexec(int code = 0) {
    const fs::path script = root_ / "pkexec";
    std::ostringstream s;
    // printf prints each argument on its own line, so a path containing a blank shows as one line,
    // that is, as one argument.
    s << "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" << pkexecArgs_.string() << "'\n";
    s << "/usr/bin/env > '" << pkexecEnv_.string() << "'\n";
    if (code != 0) {
      s << "exit " << code << "\n";
    } else {
      // exec runs the requested command itself, so install really writes the file, with this
      // user's rights.
      s << "exec \"$@\"\n";
    }
    WriteFile(script, s.str());
    fs::permissions(script, fs::perms::owner_all);
    return script;
  }

  UdevRuleInstaller::Options Options(UdevRuleInstaller::Prompting prompting,
                                     const fs::path& pkexec) {
    UdevRuleInstaller::Options o;
    o.prompting = prompting;
    // The missing folder checks that an absent rules folder is passed over without failing the
    // search; the target is the folder with a blank in its name.
    o.ruleFolders = {(root_ / "etc rules").string(), (root_ / "lib").string(),
                     (root_ / "missing").string()};
    o.targetFolder = (root_ / "etc rules").string();
    o.pkexec = pkexec.string();
    return o;
  }

  QTemporaryDir tmp_;
  fs::path root_;
  fs::path pkexecArgs_;
  fs::path pkexecEnv_;
  testing::RecordingDialogs dialogs_;
  std::vector<std::string> reports_;
  // Every report the installer makes is collected in order for the tests to check.
  UdevRuleInstaller::Report report_ = [this](const std::string& r) { reports_.push_back(r); };
};

TEST_F(UdevRuleInstallerTest, FindsOurRuleOrAnyRuleNamingTheUnit) {
  // pkexec is never run in this test, so a bare name is enough.
  UdevRuleInstaller installer(dialogs_, Options(UdevRuleInstaller::Prompting::kNever, "pkexec"),
                              report_);
  EXPECT_FALSE(installer.IsInstalled());

  WriteFile(root_ / "lib" / "70-other.rules", R"(ATTRS{idVendor}=="1234", TAG+="uaccess")");
  // Only files ending in .rules count: the other rule names a different vendor, and the text file
  // is ignored even though it names the unit.
  WriteFile(root_ / "lib" / "notes.txt", R"(ATTRS{idVendor}=="11dc", ATTRS{idProduct}=="0067")");
  EXPECT_FALSE(installer.IsInstalled());

  WriteFile(root_ / "lib" / "99-local.rules",
            R"(SUBSYSTEM=="usb", ATTRS{idVendor}=="11dc", ATTRS{idProduct}=="0067", MODE="0666")");
  EXPECT_TRUE(installer.IsInstalled());

  fs::remove(root_ / "lib" / "99-local.rules");
  // A file with our rule's name counts as installed even when empty.
  WriteFile(root_ / "etc rules" / kRuleFileName, "");
  EXPECT_TRUE(installer.IsInstalled());
}

TEST_F(UdevRuleInstallerTest, NeverPromptsWhenToldNot) {
  UdevRuleInstaller installer(dialogs_, Options(UdevRuleInstaller::Prompting::kNever, FakePkexec()),
                              report_);
  dialogs_.confirmAnswers = {true};
  installer.OfferInstall();
  EXPECT_TRUE(dialogs_.questions.empty());
  EXPECT_TRUE(dialogs_.messages.empty());
  EXPECT_FALSE(fs::exists(pkexecArgs_));
  // With prompting off the installer only reports where the rule would go and gives its full text.
  ASSERT_EQ(reports_.size(), 1u);
  EXPECT_NE(reports_[0].find((root_ / "etc rules" / kRuleFileName).string()), std::string::npos)
      << reports_[0];
  EXPECT_NE(reports_[0].find(ShippedUdevRule()), std::string::npos) << reports_[0];
}

TEST_F(UdevRuleInstallerTest, DecliningInstallsNothing) {
  UdevRuleInstaller installer(
      dialogs_, Options(UdevRuleInstaller::Prompting::kAllowed, FakePkexec()), report_);
  dialogs_.confirmAnswers = {false};
  installer.OfferInstall();
  EXPECT_EQ(dialogs_.questions.size(), 1u);
  // Declining stops before pkexec runs, so no arguments file is written.
  EXPECT_FALSE(fs::exists(pkexecArgs_));
  EXPECT_FALSE(installer.IsInstalled());
}

// Root reads nothing a user could change: the rule comes from the program on stdin, the
// command and its environment are fixed, and the question shows exactly what goes where.
TEST_F(UdevRuleInstallerTest, AcceptingInstallsTheCompiledInRuleThroughPkexec) {
  UdevRuleInstaller installer(
      dialogs_, Options(UdevRuleInstaller::Prompting::kAllowed, FakePkexec()), report_);
  dialogs_.confirmAnswers = {true};
  // The user's PATH, with the fake's folder put first, and a probe variable are set only around
  // the call and restored afterwards; the recorded environment must show neither, only a fixed
  // PATH.
  const std::string path = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "";
  ::setenv("GLACIEN_PROBE", "from the user", 1);
  ::setenv("PATH", (root_.string() + ":" + path).c_str(), 1);
  installer.OfferInstall();
  ::unsetenv("GLACIEN_PROBE");
  ::setenv("PATH", path.c_str(), 1);

  const fs::path installed = root_ / "etc rules" / kRuleFileName;
  ASSERT_EQ(dialogs_.questions.size(), 1u);
  // The question shows the target path followed by the exact rule text.
  EXPECT_NE(dialogs_.questions[0].find("written to " + installed.string() + ":\n\n" +
                                       ReadFile(GLACIEN_PACKAGING_DIR "/60-glacien.rules")),
            std::string::npos)
      << dialogs_.questions[0];
  // install is called by absolute path and reads the rule from /dev/stdin, and the target with its
  // blank arrives as a single argument.
  EXPECT_EQ(ReadFile(pkexecArgs_),
            "/usr/bin/install\n-m\n0644\n/dev/stdin\n" + installed.string() + "\n");
  const std::string environment = ReadFile(pkexecEnv_);
  EXPECT_EQ(environment.find("GLACIEN_PROBE"), std::string::npos) << environment;
  EXPECT_NE(environment.find("PATH=/usr/sbin:/usr/bin:/sbin:/bin\n"), std::string::npos)
      << environment;
  EXPECT_EQ(ReadFile(installed), ReadFile(GLACIEN_PACKAGING_DIR "/60-glacien.rules"));
  // Mode 0644: readable by all, writable only by the owner.
  EXPECT_EQ(fs::status(installed).permissions(), fs::perms::owner_read | fs::perms::owner_write |
                                                     fs::perms::group_read |
                                                     fs::perms::others_read);
  EXPECT_TRUE(installer.IsInstalled());
  ASSERT_EQ(dialogs_.messages.size(), 1u);
  EXPECT_NE(dialogs_.messages[0].find("is installed"), std::string::npos);
}

TEST_F(UdevRuleInstallerTest, FailuresAreToldToTheUser) {
  struct Case {
    const char* name;
    int pkexecExit;  // -1: no pkexec at all
    const char* message;
  };
  // An exit of 126 and an exit of 1 from pkexec get different texts, and a pkexec path that does
  // not exist cannot be started at all.
  const Case cases[] = {
      {"dismissed", 126, "The device rule was not installed: permission was not granted."},
      {"install failed", 1, "The device rule could not be installed."},
      {"no pkexec", -1, "cannot be started"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The dialogs object is shared by all cases, so its messages and answers are reset each round;
    // FakePkexec rewrites the same script with the case's exit code.
    dialogs_.messages.clear();
    const fs::path pkexec = c.pkexecExit < 0 ? root_ / "no-such-pkexec" : FakePkexec(c.pkexecExit);
    UdevRuleInstaller installer(dialogs_, Options(UdevRuleInstaller::Prompting::kAllowed, pkexec),
                                report_);
    dialogs_.confirmAnswers = {true};
    installer.OfferInstall();
    ASSERT_EQ(dialogs_.messages.size(), 1u);
    EXPECT_NE(dialogs_.messages[0].find(c.message), std::string::npos) << dialogs_.messages[0];
    // No failure leaves the rule in place.
    EXPECT_FALSE(installer.IsInstalled());
  }
}

}  // namespace
}  // namespace glacien::platform
