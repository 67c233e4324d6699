/*
 * Runs one contract over any log-file adapter. Each test makes a fresh adapter and a temporary
 * folder, then checks appending with a head for new logs, reading whole or in part, size,
 * replacing a log with a new head plus its tail, and cutting a torn last line. Faults come from
 * the maker: symbolic links and a disk that stops growing, and a test is skipped where the
 * platform offers neither. Failures are judged by the text of the runtime_error the adapter
 * throws.
 */
#include "support/log_files_contract.h"

#include <algorithm>
#include <iostream>
#include <iterator>
#include <stdexcept>
#include <vector>

#include "common/utf8_path.h"
#include "support/temp_dir.h"

namespace glacien::testing {
namespace {

// The head a new log begins with: a title line and a blank line, each ended by CRLF; its size is
// the offset where records start.
const std::string kHead = "Title\t\r\n \r\n";

// Each test's own temporary folder, removed when the test ends, and the log path inside it.
struct Folder {
  TempDir dir;
  std::filesystem::path log = dir / "Error.log";

  // Sorted, so that comparing with an expected list does not depend on the order the directory
  // lists its entries.
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
      names.push_back(Utf8FromPath(entry.path().filename()));
    std::sort(names.begin(), names.end());
    return names;
  }
};

// Returns the message of the runtime_error that `fn` throws, or "no failure"; exceptions of other
// types pass through.
template <typename Fn>
std::string FailureOf(Fn&& fn) {
  try {
    fn();
  } catch (const std::runtime_error& e) {
    return e.what();
  }
  return "no failure";
}

TEST_P(LogFilesContract, AnAppendAddsToTheEndAndANewLogBeginsWithTheHead) {
  Folder f;
  const auto files = GetParam().make();
  files->Append(f.log, kHead, "r1\t\r\n");
  files->Append(f.log, kHead, "r2\t\r\n");
  EXPECT_EQ(ReadFileBytes(f.log), kHead + "r1\t\r\nr2\t\r\n");
  EXPECT_EQ(f.Names(), std::vector<std::string>{"Error.log"});
  // Two records of five bytes each ("r1\t\r\n", "r2\t\r\n") follow the head, hence the 10.
  EXPECT_EQ(files->Size(f.log), kHead.size() + 10);
  EXPECT_EQ(files->Read(f.log), kHead + "r1\t\r\nr2\t\r\n");

  // A file that exists, even an empty one, only gains the line.
  WriteFileBytes(f.log, "");
  files->Append(f.log, kHead, "r3\t\r\n");
  EXPECT_EQ(ReadFileBytes(f.log), "r3\t\r\n");
}

TEST_P(LogFilesContract, AFolderNamedInAnyScriptIsCreatedAndItsLogFound) {
  Folder f;
  const auto files = GetParam().make();
  // Two folder levels that do not exist yet, with Cyrillic, Japanese and accented names converted
  // from UTF-8.
  const auto log = f.dir.path() / PathFromUtf8("Журнал ログ") / PathFromUtf8("Ärger.log");
  files->Append(log, kHead, "r1\t\r\n");
  EXPECT_EQ(files->Read(log), kHead + "r1\t\r\n");
  EXPECT_EQ(files->Size(log), kHead.size() + 5);
  EXPECT_EQ(files->ReadAt(log, kHead.size(), 100), "r1\t\r\n");
  // The new head is "kept\r\n" and the old file is kept from offset kHead.size(), which is just
  // the one record.
  files->ReplaceWithTail(log, "kept\r\n", kHead.size());
  EXPECT_EQ(files->Read(log), "kept\r\nr1\t\r\n");
  // Exactly one entry is left in the new folder, so the replacement left no temporary file behind.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(log.parent_path()),
                          std::filesystem::directory_iterator()),
            1);
}

TEST_P(LogFilesContract, WhatIsNoRegularFileIsRefusedAndNeitherFollowedNorCopied) {
  Folder f;
  const auto files = GetParam().make();
  // Checks that the failure names the log's path followed by " is not a regular file", and reports
  // the operation and the actual text on a mismatch.
  const auto refused = [&](const char* operation, auto&& fn) {
    const std::string failure = FailureOf(fn);
    EXPECT_NE(failure.find(Utf8FromPath(f.log) + " is not a regular file"), std::string::npos)
        << operation << ": " << failure;
  };
  // A directory stands in the log's place: every operation must refuse it and must leave it empty.
  std::filesystem::create_directory(f.log);
  refused("append", [&] { files->Append(f.log, kHead, "r1\t\r\n"); });
  refused("read", [&] { files->Read(f.log); });
  refused("read part", [&] { files->ReadAt(f.log, 0, 10); });
  refused("replace", [&] { files->ReplaceWithTail(f.log, kHead, 0); });
  refused("size", [&] { files->Size(f.log); });
  refused("repair", [&] { files->DropTornEnd(f.log); });
  EXPECT_TRUE(std::filesystem::is_empty(f.log));
  std::filesystem::remove(f.log);

  const auto victim = f.dir / "victim";
  WriteFileBytes(victim, "secret\r\n");
  // Reported as skipped, so that a run without links is not read as one that checked them.
  if (!GetParam().makeLink(f.log, victim))
    GTEST_SKIP() << "no symbolic links here: the link cases did not run";
  // With the log a link to `victim`, each operation must fail rather than act on the target;
  // afterwards the target's bytes and the link itself are unchanged.
  refused("append", [&] { files->Append(f.log, kHead, "r1\t\r\n"); });
  refused("read", [&] { files->Read(f.log); });
  refused("read part", [&] { files->ReadAt(f.log, 0, 10); });
  refused("replace", [&] { files->ReplaceWithTail(f.log, kHead, 0); });
  refused("size", [&] { files->Size(f.log); });
  refused("repair", [&] { files->DropTornEnd(f.log); });
  EXPECT_EQ(ReadFileBytes(victim), "secret\r\n");
  EXPECT_TRUE(std::filesystem::is_symlink(f.log));
}

TEST_P(LogFilesContract, AReplacementLeavesOnlyTheNewLogAndTouchesNoPlantedFile) {
  Folder f;
  const auto files = GetParam().make();
  const auto victim = f.dir / "victim";
  WriteFileBytes(victim, "untouched");
  std::vector<std::string> names{"Error.log", "victim"};
  // Both names a temporary copy might take are taken first, by links to `victim` where links can
  // be made, otherwise by plain files; the replacement must neither write through them nor remove
  // them.
  for (const char* planted : {"Error.log.tmp", "Error.log.XXXXXX"}) {
    if (!GetParam().makeLink(f.dir / planted, victim)) WriteFileBytes(f.dir / planted, "planted");
    names.push_back(planted);
  }
  std::sort(names.begin(), names.end());
  files->Append(f.log, kHead, "r1\t\r\n");
  files->Append(f.log, kHead, "r2\t\r\n");
  // From past the end: the head alone stays.
  for (const auto& [from, kept] :
       {std::pair{kHead.size() + 5, kHead + "r2\t\r\n"},
        std::pair{kHead.size(), kHead + "r2\t\r\n"}, std::pair{size_t{1000}, kHead}}) {
    files->ReplaceWithTail(f.log, kHead, from);
    EXPECT_EQ(ReadFileBytes(f.log), kept) << from;
    EXPECT_EQ(ReadFileBytes(victim), "untouched");
    EXPECT_EQ(f.Names(), names);
  }
  // A log that is not there is not made.
  std::filesystem::remove(f.log);
  files->ReplaceWithTail(f.log, kHead, 0);
  EXPECT_FALSE(std::filesystem::exists(f.log));
  // Reading part of a missing file gives an empty string rather than a failure.
  EXPECT_EQ(files->ReadAt(f.log, 0, 10), "");
}

TEST_P(LogFilesContract, AnUnfinishedLastLineDoesNotSurvive) {
  Folder f;
  const auto files = GetParam().make();
  // Cases run in turn on the same path, each rewriting the file and then repairing it; an empty
  // file stays an empty file, while a file cut inside the head is removed.
  const struct {
    const char* before;
    const char* repaired;  // nullptr: the file is gone
  } cases[] = {
      {"h\t\r\n \r\nr1\t\r\nr2\t-3", "h\t\r\n \r\nr1\t\r\n"},
      {"h\t\r\n \r\nr1\t\r\nr2\t\r", "h\t\r\n \r\nr1\t\r\nr2\t\r"},  // the CR ends it already
      {"h\t\r\n \r\nr1\t\r\n", "h\t\r\n \r\nr1\t\r\n"},
      {"", ""},
      {"Titl", nullptr},  // cut inside the first write: the next record begins a new table
  };
  for (const auto& c : cases) {
    WriteFileBytes(f.log, c.before);
    files->DropTornEnd(f.log);
    if (c.repaired == nullptr) {
      EXPECT_FALSE(std::filesystem::exists(f.log)) << c.before;
    } else {
      EXPECT_EQ(ReadFileBytes(f.log), c.repaired) << c.before;
    }
  }

  // An append finds the torn line even without the repair at start; a line longer than the
  // repair's read steps is cut whole.
  const std::string longTorn(10000, 'x');
  // A torn line of 10000 bytes follows one whole record; the append must drop all of it before
  // adding r2.
  WriteFileBytes(f.log, kHead + "r1\t\r\n" + longTorn);
  files->Append(f.log, kHead, "r2\t\r\n");
  EXPECT_EQ(ReadFileBytes(f.log), kHead + "r1\t\r\nr2\t\r\n");
  // "Tit" is a head cut short, so the append starts the log over with the full head.
  WriteFileBytes(f.log, "Tit");
  files->Append(f.log, kHead, "r2\t\r\n");
  EXPECT_EQ(ReadFileBytes(f.log), kHead + "r2\t\r\n");
}

TEST_P(LogFilesContract, AnAppendThatCannotBeWrittenWholeLeavesTheFileAsItWas) {
  Folder f;
  const auto files = GetParam().make();
  files->Append(f.log, kHead, "r1\t\r\n");
  const std::string before = ReadFileBytes(f.log);
  std::string failure;
  {
    // The jam lives only inside this block, so it is released before the checks and before the
    // later append.
    const auto jam = GetParam().jamGrowth(f.log);
    if (!jam) GTEST_SKIP() << "no way to fill the disk here: the failing write did not run";
    failure = FailureOf([&] { files->Append(f.log, kHead, "r2 is long\t\r\n"); });
  }
  // The failure must say the record "cannot be written", and neither the bytes nor the reported
  // size may hold any part of it.
  EXPECT_NE(failure.find("cannot be written"), std::string::npos) << failure;
  EXPECT_EQ(ReadFileBytes(f.log), before);
  EXPECT_EQ(files->Size(f.log), before.size());
  // Once there is room again the next record goes on where the log left off.
  files->Append(f.log, kHead, "r3\t\r\n");
  EXPECT_EQ(ReadFileBytes(f.log), before + "r3\t\r\n");
}

TEST_P(LogFilesContract, AReplacementThatCannotBeWrittenWholeLeavesTheOldLogWhole) {
  Folder f;
  const auto files = GetParam().make();
  // 2000 records make the old tail long enough for the copy to run out of room part way through
  // it.
  for (int i = 1; i <= 2000; ++i) files->Append(f.log, kHead, "r" + std::to_string(i) + "\t\r\n");
  const std::string before = ReadFileBytes(f.log);
  std::string failure;
  {
    const auto jam = GetParam().jamGrowth(f.log);
    if (!jam) GTEST_SKIP() << "no way to fill the disk here: the failing write did not run";
    // The copy outgrows the room left, in the middle of its tail.
    failure = FailureOf([&] { files->ReplaceWithTail(f.log, kHead + kHead, 0); });
  }
  EXPECT_NE(failure.find("cannot be written"), std::string::npos) << failure;
  EXPECT_EQ(ReadFileBytes(f.log), before);
  EXPECT_EQ(f.Names(), std::vector<std::string>{"Error.log"});  // no copy left behind
}

TEST_P(LogFilesContract, SizeAndReadOfAMissingFileAreNothing) {
  Folder f;
  const auto files = GetParam().make();
  // Size and Read both give a result that tests false for a missing file, and repairing a missing
  // file creates nothing.
  EXPECT_FALSE(files->Size(f.log));
  EXPECT_FALSE(files->Read(f.log));
  files->DropTornEnd(f.log);
  EXPECT_FALSE(std::filesystem::exists(f.log));
}

}  // namespace
}  // namespace glacien::testing
