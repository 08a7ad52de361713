// Whole-file replacement: the temporary sibling it writes first has a form nothing else has, so
// that a leftover of a killed writer can be told from a user's file.
#include "AtomicFile.h"
#include "ScratchFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

// Writes through the temporary path given to the callback, then checks the name it had and that it
// is gone once the replacement succeeds.
TEST(AtomicFile, ItsTemporaryFileHasTheFormThatIsRecognised) {
  ScratchFolder scratch("varn_atomic");
  const std::string target = (scratch.path() / "d.txt").string();
  std::string tempName;
  // The callback gets the temporary path and returns true to report that writing went well; 0644
  // is the mode the file ends up with.
  ASSERT_TRUE(replaceFileThrough(
      target,
      [&](const std::string& tempPath) {
        tempName = std::filesystem::path(tempPath).filename().string();
        std::ofstream(tempPath) << "written\n";
        return true;
      },
      0644));
  EXPECT_TRUE(isAtomicTempName(tempName)) << tempName;
  // rfind at position 0 is a prefix test: the temporary name begins with the target's name.
  EXPECT_EQ(tempName.rfind("d.txt", 0), 0u) << tempName;
  EXPECT_FALSE(std::filesystem::exists(scratch.path() / tempName));
}

TEST(AtomicFile, RecognisesOnlyTheFormOfItsTemporaryFiles) {
  struct Row {
    const char* name;
    const char* fileName;
    bool temporary;
  };
  // From the rows: the target's name, then the ".varn-tmp-" marker, then exactly six letters or
  // digits at the very end; an underscore, a missing target name or a marker inside the name is
  // rejected.
  const Row rows[] = {
      {"the writer's form", "d.txt.varn-tmp-Q7xk2P", true},
      {"digits only", "input.inp.varn-tmp-012345", true},
      {"the old form a user's file may have", "d.txt.Q7xk2P", false},
      {"a backup", "d.txt.backup", false},
      {"five characters", "d.txt.varn-tmp-Q7xk2", false},
      {"seven characters", "d.txt.varn-tmp-Q7xk2Pz", false},
      {"a character mkstemp never picks", "d.txt.varn-tmp-Q7xk2_", false},
      {"no target before it", ".varn-tmp-Q7xk2P", false},
      {"the marker elsewhere", "d.varn-tmp-Q7xk2P.txt", false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(isAtomicTempName(row.fileName), row.temporary);
  }
}
