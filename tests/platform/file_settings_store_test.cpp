/*
 * Tests a settings store kept as a text file in registry-export form. The file store first runs
 * the shared settings-store contract; the tests after that cover its parser and writer on their
 * own. FileStoreFixture places the file in a subfolder that does not exist yet, so the first write
 * creates it. They cover the exact text written, hand-edited and Latin-1 input, errors that name
 * the file and line, copies of damaged files, refusal of links, special files and other users'
 * folders, and cleanup of stray temporary files. Through an injectable rename, a check hook and
 * killed writer processes, they also show that the file on disk is only ever replaced whole.
 */
#include "platform/linux/file_settings_store.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>

#include "platform/linux/reg_file.h"
#include "support/settings_store_contract.h"
#include "support/temp_dir.h"

namespace glacien::platform {
namespace {

using glacien::testing::ContractStore;
using glacien::testing::ReadFileBytes;
using glacien::testing::SettingsStoreContract;
using glacien::testing::StoreMaker;
using glacien::testing::TempDir;
using glacien::testing::WriteFileBytes;
using unitpanel::SettingsError;
using unitpanel::StoredValues;

// Stands in for rename and always fails with EIO, so a write's final replacement step never
// happens.
int FailingRename(const char*, const char*) {
  errno = EIO;
  return -1;
}

// Runs the shared contract against the file store: a seed is written as a registry file before the
// store opens it, and the contract's second callback switches rename to FailingRename so it can
// test failed writes; the shared TempDir keeps the folder alive as long as the store.
INSTANTIATE_TEST_SUITE_P(
    File, SettingsStoreContract,
    ::testing::Values(StoreMaker{
        "File",
        [](const std::optional<StoredValues>& seed) {
          auto dir = std::make_shared<TempDir>();
          const auto file = *dir / "unitpanel.reg";
          if (seed) WriteFileBytes(file, WriteRegFile(*seed));
          auto rename = std::make_shared<bool>(true);
          auto store =
              std::make_unique<FileSettingsStore>(file, [rename](const char* from, const char* to) {
                return *rename ? ::rename(from, to) : FailingRename(from, to);
              });
          return ContractStore{std::move(store), [rename] { *rename = false; }, dir};
        }}),
    glacien::testing::StoreMakerName);

// Runs a call and returns the message of the SettingsError it throws, or the fixed text "(no
// error)"; any other exception passes through to the test.
template <typename Fn>
std::string ErrorOf(Fn&& call) {
  try {
    call();
  } catch (const SettingsError& e) {
    return e.what();
  }
  return "(no error)";
}

struct FileStoreFixture : ::testing::Test {
  TempDir dir;
  std::filesystem::path file = dir / "glacien" / "unitpanel.reg";
  FileSettingsStore store{file};

  // Names in the file's folder, sorted so that a comparison does not depend on directory order.
  std::vector<std::string> FolderContents() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(file.parent_path())) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }
};

TEST_F(FileStoreFixture, TheFileReadsLikeARegistryExport) {
  store.WriteInteger("Sensor1Warn", -10);
  store.WriteString("DisplayLine1P", "say \"hi\"\t\\ K\xC3\xBChler\n");
  store.WriteDateTime("Next Remind", 46000.5);
  store.WriteBool("FahrenCel", true);
  store.WriteInteger("BootIndex", 33);
  // Values come out sorted by name whatever the write order; 33 becomes dword 00000021, -10 its
  // two's complement fffffff6, true a dword 1, and the date the eight little-endian bytes of the
  // double 46000.5. Quotes, tab, backslash and newline are escaped, while UTF-8 bytes stay as they
  // are.
  EXPECT_EQ(ReadFileBytes(file),
            "Windows Registry Editor Version 5.00\n"
            "\n"
            "[HKEY_LOCAL_MACHINE\\software\\norvane\\kaltrix controler]\n"
            "\"BootIndex\"=dword:00000021\n"
            "\"DisplayLine1P\"=\"say \\\"hi\\\"\\t\\\\ K\xC3\xBChler\\n\"\n"
            "\"FahrenCel\"=dword:00000001\n"
            "\"Next Remind\"=hex:00,00,00,00,10,76,e6,40\n"
            "\"Sensor1Warn\"=dword:fffffff6\n");

  // Another store on the same file (the next start) sees the same values.
  FileSettingsStore nextStart(file);
  // A second store opened on the same path reads the values back from the file alone.
  EXPECT_EQ(nextStart.ReadInteger("Sensor1Warn"), -10);
  EXPECT_EQ(nextStart.ReadDateTime("Next Remind"), 46000.5);

  // Deleting the key removes the file itself rather than leaving an empty section.
  store.DeleteKey();
  EXPECT_FALSE(std::filesystem::exists(file));
}

TEST_F(FileStoreFixture, AHandEditedFileIsRead) {
  std::filesystem::create_directories(file.parent_path());
  // The file mixes a byte-order mark, CRLF line ends, a comment, a key in other letter case,
  // blanks around the equals sign and at line end, an unpadded dword, and hex data continued over
  // a backslash line break.
  WriteFileBytes(file,
                 "\xEF\xBB\xBFWindows Registry Editor Version 5.00\r\n"
                 "\r\n"
                 "; edited by hand\r\n"
                 "[hkey_local_machine\\Software\\Norvane\\Kaltrix Controler]\r\n"
                 "  \"Sensor3\" = \"Harddisk\"  \r\n"
                 "\"Sensor3HL\"=dword:1\r\n"
                 "\"Next Remind\"=hex:00,00,00,00,\\\r\n"
                 "  10,76,e6,40\r\n"
                 "\"Multi\"=hex(7):41,00,00,00,\\\r\n"
                 "  00,00\r\n");
  EXPECT_EQ(store.ReadString("Sensor3"), "Harddisk");
  EXPECT_TRUE(store.ReadBool("Sensor3HL"));
  EXPECT_EQ(store.ReadDateTime("Next Remind"), 46000.5);
  // A hex(7) value cannot be read as any of the store's types, but it still counts as existing.
  EXPECT_TRUE(store.ValueExists("Multi"));

  // A rewrite keeps what it cannot read.
  store.WriteInteger("BootIndex", 33);
  // On rewrite the continued hex(7) data comes back joined on one line with its bytes unchanged.
  EXPECT_NE(ReadFileBytes(file).find("\"Multi\"=hex(7):41,00,00,00,00,00\n"), std::string::npos);
}

// Versions before UTF-8 wrote Latin-1 (a degree sign as the byte 0xB0): such a text reads as
// what it meant, and a rewrite stores it as UTF-8; a UTF-8 text is taken as it stands.
TEST_F(FileStoreFixture, AnOlderFilesLatin1TextsReadAsTheirCharacters) {
  std::filesystem::create_directories(file.parent_path());
  WriteFileBytes(file,
                 "Windows Registry Editor Version 5.00\n\n"
                 "[HKEY_LOCAL_MACHINE\\software\\norvane\\kaltrix controler]\n"
                 "\"Sensor2\"=\"K\xFChler 5\xB0"
                 "C\"\n"
                 "\"Sensor3\"=\"K\xC3\xBChler 5\xC2\xB0"
                 "C \xE2\x82\xAC\"\n"
                 "\"DisplayLine1P\"=\"\\xb0 by escape\"\n");
  // The byte 0xFC and the byte 0xB0 are not valid UTF-8 on their own, so the string is read as
  // Latin-1, while the UTF-8 text of Sensor3 is kept as it stands.
  EXPECT_EQ(store.ReadString("Sensor2"), "K\u00FChler 5\u00B0C");
  EXPECT_EQ(store.ReadString("Sensor3"), "K\u00FChler 5\u00B0C \u20AC");
  // An escape writes one character by its code, so \xb0 also yields the degree sign.
  EXPECT_EQ(store.ReadString("DisplayLine1P"), "\u00B0 by escape");

  // Any write rewrites the whole file, which converts the Latin-1 text to UTF-8 bytes.
  store.WriteInteger("BootIndex", 33);
  const std::string rewritten = ReadFileBytes(file);
  EXPECT_NE(rewritten.find("\"Sensor2\"=\"K\xC3\xBChler 5\xC2\xB0"
                           "C\"\n"),
            std::string::npos);
  EXPECT_NE(rewritten.find("\"Sensor3\"=\"K\xC3\xBChler 5\xC2\xB0"
                           "C \xE2\x82\xAC\"\n"),
            std::string::npos);
}

TEST_F(FileStoreFixture, ADamagedFileNamesItsFileAndLine) {
  const std::string key = "[HKEY_LOCAL_MACHINE\\software\\norvane\\kaltrix controler]\n";
  const struct {
    std::string text;
    int line;
    std::string problem;
  } cases[] = {
      {"\"BootIndex\"=dword:21\n", 1, "before the key line"},
      {"[HKEY_LOCAL_MACHINE\\software\\other]\n", 1, "is not the settings key"},
      {key + "\n\"BootIndex\"=dword:21x\n", 3, "dword"},
      {key + "\"BootIndex\"=dword:\n", 2, "dword"},
      {key + "\"BootIndex\"=dword:123456789\n", 2, "dword"},
      {key + "\"Next Remind\"=hex:00,1,ff\n", 2, "hex:"},
      {key + "\"Next Remind\"=hex:00,\\\n", 2, "past the end"},
      {key + "\"Sensor2\"=\"Hard\n", 2, "closing quote"},
      {key + "\"Sensor2\"=\"Hard\"disk\n", 2, "after the closing quote"},
      {key + "\"Sensor2\"=\"C:\\q\"\n", 2, "unknown escape"},
      {key + "\"Sensor2\"=\"\\x4\"\n", 2, "two hex digits"},
      {key + "\"Sensor2\"=Harddisk\n", 2, "must be"},
      {key + "\"Sensor2\"\n", 2, "expected ="},
      {key + "\"Sensor2\"=-\n", 2, "not supported"},
      {key + "\"A\"=dword:1\n\"B\"=dword:2\n\"A\"=dword:3\n", 4, "first on line 2"},
      {key + "Sensor2=\"x\"\n", 2, "expected a [key] line"},
      {"[HKEY_LOCAL_MACHINE\\software\n", 1, "closing ]"},
  };
  // The folder is made once so that each case can write its file straight into it.
  std::filesystem::create_directories(file.parent_path());
  for (const auto& c : cases) {
    WriteFileBytes(file, c.text);
    for (const std::string& error : {ErrorOf([&] { store.ReadInteger("BootIndex"); }),
                                     ErrorOf([&] { store.ValueExists("BootIndex"); })}) {
      EXPECT_NE(error.find(file.string()), std::string::npos) << error;
      EXPECT_NE(error.find("line " + std::to_string(c.line) + ":"), std::string::npos) << error;
      EXPECT_NE(error.find(c.problem), std::string::npos) << error;
    }
  }
}

// Before a write replaces a damaged file, the old bytes are kept beside it, and the new file holds
// only what was written since. A value such as Sensor2 from the damaged file is dropped.
TEST_F(FileStoreFixture, AWriteOverADamagedFileKeepsACopyOfIt) {
  std::filesystem::create_directories(file.parent_path());
  const std::string first = "[HKEY_LOCAL_MACHINE\\x]\n\"Sensor2\"=\"Harddisk\"\n";
  WriteFileBytes(file, first);
  store.WriteInteger("BootIndex", 33);
  EXPECT_EQ(ReadFileBytes(file.string() + ".unreadable"), first);
  EXPECT_EQ(store.ReadInteger("BootIndex"), 33);
  EXPECT_FALSE(store.ValueExists("Sensor2"));

  const std::string second = "garbage\n";
  WriteFileBytes(file, second);
  store.WriteInteger("BootIndex", 34);
  // A second damaged file goes to .unreadable-2, so the first copy is not overwritten.
  EXPECT_EQ(ReadFileBytes(file.string() + ".unreadable"), first);
  EXPECT_EQ(ReadFileBytes(file.string() + ".unreadable-2"), second);
  EXPECT_EQ(store.ReadInteger("BootIndex"), 34);
}

// Whatever a hand-edited file holds, a value that reads is written back so that it reads the same,
// and the values around it stay as they were.
TEST_F(FileStoreFixture, ValuesOfOtherTypesAreWrittenBackExactlyOrRefusedWhenRead) {
  const std::string key = "[HKEY_LOCAL_MACHINE\\software\\norvane\\kaltrix controler]\n";
  const struct {
    const char* name;
    std::string line;
  } cases[] = {
      {"plain", "\"Multi\"=hex(7):41,00,00,00\n"},
      {"continued", "\"Multi\"=hex(7):41,00,\\\n  00,00\n"},
      {"empty", "\"Multi\"=hex(0):\n"},
      {"backslash and CR", "\"Multi\"=hex(7):41\\\r \n"},
      {"backslash, blank, CR", "\"Multi\"=hex(7):41,\\\n  00\\ \r\r\n"},
      {"CR inside", "\"Multi\"=hex(7):41\r,00\n"},
      {"no type", "\"Multi\"=hex():41\n"},
      {"no colon", "\"Multi\"=hex(7)41\n"},
  };
  std::filesystem::create_directories(file.parent_path());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFileBytes(file, key + c.line + "\"Next\"=dword:00000007\n");
    std::optional<StoredValues> before;
    try {
      before = ReadRegFile(ReadFileBytes(file));
    } catch (const RegFileError& e) {
      EXPECT_TRUE(e.line() == 2 || e.line() == 3) << e.what();  // the value's lines
      continue;
    }
    ASSERT_TRUE(before->contains("Next"));
    store.WriteInteger("BootIndex", 33);
    StoredValues after;
    ASSERT_NO_THROW(after = ReadRegFile(ReadFileBytes(file))) << ReadFileBytes(file);
    // The write added BootIndex; without it, the file after the write must read exactly as before.
    after.erase("BootIndex");
    EXPECT_EQ(after, *before) << ReadFileBytes(file);
    EXPECT_EQ(store.ReadInteger("Next"), 7);
  }
}

// A link at the settings path fails both reading and writing with an error naming the path, and
// neither the link nor its target changes.
TEST_F(FileStoreFixture, ASymlinkOrSpecialFileIsRefusedNotFollowed) {
  std::filesystem::create_directories(file.parent_path());
  const auto elsewhere = dir / "elsewhere.txt";
  WriteFileBytes(elsewhere, "someone's file\n");
  std::filesystem::create_symlink(elsewhere, file);
  for (const std::string& error : {ErrorOf([&] { store.ReadInteger("BootIndex"); }),
                                   ErrorOf([&] { store.WriteInteger("BootIndex", 1); })}) {
    EXPECT_NE(error.find(file.string()), std::string::npos) << error;
    EXPECT_NE(error.find("symbolic link"), std::string::npos) << error;
  }
  EXPECT_EQ(ReadFileBytes(elsewhere), "someone's file\n");
  EXPECT_TRUE(std::filesystem::is_symlink(file));

  std::filesystem::remove(file);
  // A named pipe stands for any special file; it is refused before it is opened for reading.
  ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);  // would hang a plain open for reading
  for (const std::string& error : {ErrorOf([&] { store.ReadInteger("BootIndex"); }),
                                   ErrorOf([&] { store.WriteInteger("BootIndex", 1); })}) {
    EXPECT_NE(error.find("not a regular file"), std::string::npos) << error;
  }
}

// RefuseForeignFolder takes a folder and a user id: a folder owned by that user passes, a folder
// that does not exist passes for any id, and a folder owned by someone else throws an error naming
// the folder.
TEST(ForeignFolder, OnlyAFolderOfAnotherUserIsRefused) {
  TempDir dir;
  const unsigned me = static_cast<unsigned>(::geteuid());
  EXPECT_NO_THROW(RefuseForeignFolder(dir.path(), me));
  EXPECT_NO_THROW(RefuseForeignFolder(dir / "missing", me + 1));
  try {
    RefuseForeignFolder(dir.path(), me + 1);
    ADD_FAILURE() << "a stranger's folder passed";
  } catch (const std::runtime_error& e) {
    const std::string message = e.what();
    EXPECT_NE(message.find("the folder " + dir.path().string() + " belongs to another user"),
              std::string::npos)
        << message;
  }
}

// Settings planted in a shared folder would change the limits without a word.
TEST_F(FileStoreFixture, SettingsInAFolderOfAnotherUserAreRefusedByTheFoldersName) {
  store.WriteInteger("BootIndex", 33);
  const std::string before = ReadFileBytes(file);
  // Changing the folder's owner works only with root rights, so the test skips without them.
  if (::chown(file.parent_path().c_str(), ::geteuid() + 1, static_cast<gid_t>(-1)) != 0)
    GTEST_SKIP() << "giving a folder to another user needs root";
  for (const std::string& error : {ErrorOf([&] { store.ReadInteger("BootIndex"); }),
                                   ErrorOf([&] { store.WriteInteger("BootIndex", 1); })}) {
    EXPECT_NE(error.find(file.parent_path().string() + " belongs to another user"),
              std::string::npos)
        << error;
  }
  // The refused write leaves the file exactly as it was.
  EXPECT_EQ(ReadFileBytes(file), before);
}

// A new store removes temporary files left by earlier writers in its folder: those named after the
// settings file with a six-character suffix, unless the file is locked. The locked file is kept,
// and so are the copy of a damaged file, a five-character suffix, another file's name and a
// symbolic link.
TEST_F(FileStoreFixture, StraysOfKilledWritersGoAtStartButNotAWriteInProgress) {
  store.WriteInteger("BootIndex", 33);
  const auto folder = file.parent_path();
  for (const char* name : {"unitpanel.reg.Ab12Cd", "unitpanel.reg.zz99ZZ", "unitpanel.reg.held01",
                           "unitpanel.reg.unreadable", "unitpanel.reg.Ab12C", "other.reg.Ab12Cd"})
    WriteFileBytes(folder / name, "stray");
  std::filesystem::create_symlink(dir / "target", folder / "unitpanel.reg.link01");
  // A writer still at work holds the lock on its temporary file.
  const int held = ::open((folder / "unitpanel.reg.held01").c_str(), O_RDONLY);
  ASSERT_GE(held, 0);
  // The exclusive flock marks this file as belonging to a writer that is still working, so cleanup
  // leaves it alone.
  ASSERT_EQ(::flock(held, LOCK_EX), 0);

  FileSettingsStore nextStart(file);
  EXPECT_EQ(FolderContents(),
            (std::vector<std::string>{"other.reg.Ab12Cd", "unitpanel.reg", "unitpanel.reg.Ab12C",
                                      "unitpanel.reg.held01", "unitpanel.reg.link01",
                                      "unitpanel.reg.unreadable"}));
  // Cleanup removes only the strays, and the settings file itself still reads.
  EXPECT_EQ(nextStart.ReadInteger("BootIndex"), 33);
  ::close(held);
}

// The fourth argument checks the written bytes before they replace the file; when it throws, the
// exception reaches the caller, the old content stays, and the temporary file is gone, so the
// folder holds one entry.
TEST(AtomicFile, AFailedCheckOfTheWrittenFileKeepsTheOldOne) {
  TempDir dir;
  const auto file = dir / "data";
  ReplaceFileAtomically(file, "old");
  EXPECT_THROW(ReplaceFileAtomically(file, "new", {},
                                     [](std::string_view written) {
                                       EXPECT_EQ(written, "new");
                                       throw std::runtime_error("does not parse");
                                     }),
               std::runtime_error);
  EXPECT_EQ(ReadFileBytes(file), "old");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                          std::filesystem::directory_iterator()),
            1);
}

TEST_F(FileStoreFixture, AFileThatCannotBeReadIsNeverReplaced) {
  // A folder in place of the file can be neither read nor replaced.
  std::filesystem::create_directories(file / "inside");  // a folder where the file should be
  const std::string error = ErrorOf([&] { store.WriteInteger("BootIndex", 33); });
  // A failed write's message starts with the value's name and names the path.
  EXPECT_TRUE(error.starts_with("Failed to set data for 'BootIndex': ")) << error;
  EXPECT_NE(error.find(file.string()), std::string::npos) << error;
  // The folder in the way is left untouched, and a read also reports an error.
  EXPECT_TRUE(std::filesystem::exists(file / "inside"));
  EXPECT_NE(ErrorOf([&] { store.ReadInteger("BootIndex"); }), "(no error)");
}

// The counting rename shows when the file is replaced; rewriting a value it already holds makes no
// replacement.
TEST_F(FileStoreFixture, TheFileIsReplacedOnlyWhenAValueChanges) {
  int replacements = 0;
  FileSettingsStore counting(file, [&](const char* from, const char* to) {
    ++replacements;
    return ::rename(from, to);
  });
  counting.WriteString("DisplayLine1P", "Hello");
  counting.WriteInteger("BootIndex", 33);
  EXPECT_EQ(replacements, 2);
  counting.WriteString("DisplayLine1P", "Hello");
  counting.WriteInteger("BootIndex", 33);
  EXPECT_EQ(replacements, 2);
  counting.WriteString("DisplayLine1P", "Hello!");
  counting.WriteInteger("BootIndex", 34);
  EXPECT_EQ(replacements, 4);

  // A hand-edited file keeps its comment when a write changes nothing.
  const std::string edited = ReadFileBytes(file) + "; edited by hand\r\n";
  WriteFileBytes(file, edited);
  counting.WriteString("DisplayLine1P", "Hello!");
  EXPECT_EQ(ReadFileBytes(file), edited);
  EXPECT_EQ(replacements, 4);
}

// With rename always failing, the error carries the system's text for EIO, the old file is
// unchanged, and the temporary file has been removed.
TEST_F(FileStoreFixture, AFailingRenameLeavesTheOldFileWholeAndNoTemporaryFile) {
  store.WriteString("Sensor2", "Harddisk");
  const std::string before = ReadFileBytes(file);
  FileSettingsStore failing(file, FailingRename);
  const std::string error = ErrorOf([&] { failing.WriteString("Sensor2", "Memory"); });
  EXPECT_TRUE(error.starts_with("Failed to set data for 'Sensor2': ")) << error;
  EXPECT_NE(error.find(strerror(EIO)), std::string::npos) << error;
  EXPECT_EQ(ReadFileBytes(file), before);
  EXPECT_EQ(FolderContents(), std::vector<std::string>{"unitpanel.reg"});
}

// A cut anywhere in a file (a full disk, a careless edit) must give a clean error, never a crash
// or a read past the end; run under the sanitizers this covers every boundary of the parser.
TEST(RegFile, EveryCutOfAFileReadsOrFailsCleanly) {
  const StoredValues values{
      {"Text", unitpanel::StoredValue::String("a \"b\" \\ \t\n\x01 K\xC3\xBChler")},
      {"Dword", unitpanel::StoredValue::Dword(0xfffffff6)},
      {"Bin", unitpanel::StoredValue::Binary({0, 0x10, 0xe6, 0x40})},
      {"Multi", unitpanel::StoredValue::Other("hex(7):41,00,00,00")},
  };
  const std::string text = WriteRegFile(values);
  ASSERT_EQ(ReadRegFile(text), values);
  const std::string continued =
      "[HKEY_LOCAL_MACHINE\\software\\norvane\\kaltrix controler]\r\n"
      "\"Bin\"=hex:00,\\\r\n  10,e6\r\n\"S\"=\"\\x4\"";
  for (const std::string& whole : {text, continued}) {
    for (size_t cut = 0; cut <= whole.size(); ++cut) {
      try {
        for (const auto& [name, value] : ReadRegFile(std::string_view(whole).substr(0, cut))) {
          EXPECT_TRUE(name == "S" || values.contains(name)) << name << " after a cut at " << cut;
        }
      } catch (const RegFileError&) {
      } catch (const std::exception& e) {
        ADD_FAILURE() << "cut at " << cut << ": " << e.what();
      }
    }
  }
}

// Starts with "write i;" and is padded to 100000 plus 1000 times i mod 7 bytes with one letter
// chosen by i mod 26; for i = 9 that is 102000 bytes of j.
std::string BigValue(int i) {
  std::string value = "write " + std::to_string(i) + ";";
  value.resize(static_cast<size_t>(100000 + i % 7 * 1000), static_cast<char>('a' + i % 26));
  return value;
}

// A writer process killed at arbitrary moments: whatever is on disk must be one whole file.
TEST_F(FileStoreFixture, AKilledWriterLeavesAWholeOldOrNewFile) {
  store.WriteString("Big", BigValue(0));
  int writesSeen = 0;
  for (int round = 0; round < 20; ++round) {
    int progress[2];
    ASSERT_EQ(::pipe(progress), 0);
    const pid_t writer = ::fork();
    ASSERT_GE(writer, 0);
    if (writer == 0) {
      ::close(progress[0]);
      try {
        FileSettingsStore own(file);
        // Each child continues numbering from the last Count on disk, so values keep rising across
        // rounds.
        for (int i = own.ValueExists("Count") ? own.ReadInteger("Count") + 1 : 1;; ++i) {
          own.WriteString("Big", BigValue(i));
          own.WriteInteger("Count", i);
          // One byte on the pipe per finished pair of writes lets the parent wait for a given
          // number of them.
          [[maybe_unused]] const ssize_t sent = ::write(progress[1], "w", 1);
        }
      } catch (...) {
      }
      ::_exit(1);
    }
    ::close(progress[1]);
    // Let a few writes finish, then strike at a different moment of a write each round.
    char done = 0;
    for (int n = 0; n < round % 3; ++n) ASSERT_EQ(::read(progress[0], &done, 1), 1);
    std::this_thread::sleep_for(std::chrono::microseconds(round * 2711 % 30000));
    ::kill(writer, SIGKILL);
    int status = 0;
    ::waitpid(writer, &status, 0);
    ::close(progress[0]);
    // A child that stops by itself exits with 1, for instance after an exception, so a round that
    // was not killed fails here.
    ASSERT_TRUE(WIFSIGNALED(status)) << "the writer stopped by itself";

    std::string big;
    ASSERT_NO_THROW(big = store.ReadString("Big")) << "a torn file after round " << round;
    // The digits start after "write "; stoi stops at the semicolon.
    const int i = std::stoi(big.substr(6));
    EXPECT_EQ(big, BigValue(i)) << "round " << round;
    if (store.ValueExists("Count")) {
      const int count = store.ReadInteger("Count");
      EXPECT_TRUE(count == i || count == i - 1) << count << " after write " << i;
    }
    writesSeen = i;
  }
  // The last value seen must be above 10, so that enough writes actually ran across the rounds.
  EXPECT_GT(writesSeen, 10) << "the writers hardly wrote";
  // The next start clears what killed writers left behind.
  FileSettingsStore nextStart(file);
  // Killed writers held no locks, so a new store removes their temporary files.
  EXPECT_EQ(FolderContents(), std::vector<std::string>{"unitpanel.reg"});
  nextStart.WriteInteger("Count", -1);
  EXPECT_EQ(store.ReadInteger("Count"), -1);
}

}  // namespace
}  // namespace glacien::platform
