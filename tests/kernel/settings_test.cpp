// Kernel settings through real ini files: defaults, the profile-file rules, every value kind.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "runtime/Paths.h"
#include "settings/CSettingsStorageIniFile.h"
#include "settings/CVarnSettings.h"
#include "ScratchFolder.h"

namespace fs = std::filesystem;
using Stovar::CSettingsStorageIniFile;

namespace {

// Each test gets its own scratch folder, with the ini file at "varn2.ini" inside it.
class SettingsFile : public testing::Test {
protected:
  void SetUp() override {
    path = (dir / "varn2.ini").string();
  }

  // Binary mode keeps the text byte for byte, so "\r\n" line ends reach the file as written.
  void write(const std::string& text) { std::ofstream(path, std::ios::binary) << text; }
  // An unreadable or missing file reads as "<missing>", which no expected text equals.
  std::string read() { return readFile(path.c_str()).value_or("<missing>"); }

  // Loads a default-constructed CVarnSettings through the ini storage under kSettingsSection.
  // EXPECT rather than ASSERT lets the caller still check the values after a failed load.
  CVarnSettings loadSettings() {
    CVarnSettings settings;
    CSettingsStorageIniFile storage(path.c_str(), kSettingsSection);
    EXPECT_TRUE(settings.load(storage)) << "loading through the ini storage always succeeds";
    return settings;
  }

  ScratchFolder scratch{"varn_settings"};
  const fs::path dir = scratch.path();
  std::string path;
};

}  // namespace

TEST_F(SettingsFile, MissingFileGivesDefaultsAndSaveWritesAllSections) {
  CVarnSettings settings = loadSettings();
  EXPECT_EQ(settings.userFile, "./passwd.ini");
  EXPECT_EQ(settings.port, 5432);
  EXPECT_EQ(settings.priority, 0);
  EXPECT_EQ(settings.pluginSettings.directory, "./plugins");
  EXPECT_EQ(settings.parserSettings.constFile, "");
  EXPECT_EQ(settings.sessionSettings.directory, "./sessions");

  CSettingsStorageIniFile storage(path.c_str(), kSettingsSection);
  // The saved text has the main section first, then one section per child, named
  // "<section>.<child>".
  ASSERT_TRUE(settings.save(storage));
  EXPECT_EQ(read(),
            "[Varn2 Settings]\n"
            "userFile=./passwd.ini\n"
            "port=5432\n"
            "priority=0\n"
            "[Varn2 Settings.pluginSettings]\n"
            "directory=./plugins\n"
            "[Varn2 Settings.parserSettings]\n"
            "constFile=\n"
            "[Varn2 Settings.sessionSettings]\n"
            "directory=./sessions\n");
  // After the save, the folder must hold the ini file alone.
  for (const auto& entry : fs::directory_iterator(dir)) {
    EXPECT_EQ(entry.path().filename(), "varn2.ini") << "no temporary file is left behind";
  }
}

TEST_F(SettingsFile, ValuesKeepOrNarrowAsTheirKindSays) {
  struct Row {
    const char* name;
    const char* mainLines;
    const char* sessionDirectory;
    int port;
    int priority;
    const char* expectedSessions;
  };
  // A null `sessionDirectory` writes no session section at all, while "" writes an empty value;
  // both leave "./sessions". Negative, non-numeric and over-32-bit values keep the default, while
  // a number followed by text reads its leading digits: "6001x" gives 6001.
  const Row rows[] = {
      {"plain values", "port=6000\npriority=3\n", "/srv/sessions", 6000, 3, "/srv/sessions"},
      {"letters keep the default port", "port=abc\n", nullptr, 5432, 0, "./sessions"},
      // 70000 mod 65536 = 4464: the 32-bit read is stored into the 16-bit field
      {"too large a port is narrowed", "port=70000\n", nullptr, 4464, 0, "./sessions"},
      {"a negative port is no unsigned value", "port=-1\n", nullptr, 5432, 0, "./sessions"},
      {"digits then text read the digits", "port=6001x\n", nullptr, 6001, 0, "./sessions"},
      {"beyond 32 bits keeps the default", "priority=99999999999\n", nullptr, 5432, 0, "./sessions"},
      {"an empty value keeps the default", "port=\n", "", 5432, 0, "./sessions"},
      {"blanks around values are trimmed", "port =  6002  \n", "  /data/s  ", 6002, 0, "/data/s"},
      {"backslashes become slashes", "", ".\\store\\sessions", 5432, 0, "./store/sessions"},
      {"quotes around a value are dropped", "", "\"/quoted dir\"", 5432, 0, "/quoted dir"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    std::string text = std::string("[Varn2 Settings]\n") + r.mainLines;
    if (r.sessionDirectory) {
      text += std::string("[Varn2 Settings.sessionSettings]\ndirectory=") + r.sessionDirectory + "\n";
    }
    // Each row overwrites the whole file, so no value carries over from an earlier row.
    write(text);
    const CVarnSettings settings = loadSettings();
    EXPECT_EQ(settings.port, r.port);
    EXPECT_EQ(settings.priority, r.priority);
    EXPECT_EQ(settings.sessionSettings.directory, r.expectedSessions);
  }
}

TEST_F(SettingsFile, TextsHoldAtMost1022Characters) {
  struct Row { const char* name; std::size_t length; bool read; };
  // The rows straddle the limit. 1022 characters read back; 1023 and 5000 leave the constant file
  // at its empty default.
  const Row rows[] = {
      {"short text, first attempt", 100, true},
      {"127 characters need the second attempt", 127, true},
      {"1022 characters fit", 1022, true},
      {"1023 characters do not", 1023, false},
      {"far too long", 5000, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const std::string value(r.length, 'c');
    write("[Varn2 Settings.parserSettings]\nconstFile=" + value + "\n");
    const CVarnSettings settings = loadSettings();
    EXPECT_EQ(settings.parserSettings.constFile, r.read ? value : std::string());
  }

  CVarnSettings tooLong;
  tooLong.parserSettings.constFile.assign(1023, 'c');
  CSettingsStorageIniFile storage(path.c_str(), kSettingsSection);
  // Saving refuses the same 1023-character value that loading would drop.
  EXPECT_FALSE(tooLong.save(storage)) << "a text that could not be read back is not saved";
}

TEST_F(SettingsFile, SaveKeepsUnrelatedLinesAndLineEnds) {
  // The main section is spelled in lower case and its key as "PORT", mixed with a comment, a line
  // without a key and an unknown key, all with CRLF line ends.
  write("; kernel settings\r\n"
        "[other]\r\n"
        "port=1\r\n"
        "\r\n"
        "[varn2 settings]\r\n"
        "PORT=7000\r\n"
        "comment line without a key\r\n"
        "extra=kept\r\n"
        "\r\n"
        "[Varn2 Settings.parserSettings]\r\n"
        "constFile=./const.inp\r\n");
  CVarnSettings settings = loadSettings();
  EXPECT_EQ(settings.port, 7000) << "section and key names are compared without letter case";
  EXPECT_EQ(settings.parserSettings.constFile, "./const.inp");

  settings.port = 7001;
  CSettingsStorageIniFile storage(path.c_str(), kSettingsSection);
  ASSERT_TRUE(settings.save(storage));
  // Expected after the save: "port" is rewritten in place, and every other line stays with its
  // CRLF. The missing keys userFile and priority go at the end of the main section, before its
  // blank line. The existing parserSettings section stays where it is, and the two missing
  // sections are appended at the end in plugin, session order.
  EXPECT_EQ(read(),
            "; kernel settings\r\n"
            "[other]\r\n"
            "port=1\r\n"
            "\r\n"
            "[varn2 settings]\r\n"
            "port=7001\r\n"
            "comment line without a key\r\n"
            "extra=kept\r\n"
            "userFile=./passwd.ini\r\n"
            "priority=0\r\n"
            "\r\n"
            "[Varn2 Settings.parserSettings]\r\n"
            "constFile=./const.inp\r\n"
            "[Varn2 Settings.pluginSettings]\r\n"
            "directory=./plugins\r\n"
            "[Varn2 Settings.sessionSettings]\r\n"
            "directory=./sessions\r\n");
}

TEST_F(SettingsFile, SaveIntoAMissingFolderFails) {
  CVarnSettings settings;
  const std::string nowhere = (dir / "no" / "such" / "varn2.ini").string();
  CSettingsStorageIniFile storage(nowhere.c_str(), kSettingsSection);
  // The storage does not create missing folders, so the save reports failure.
  EXPECT_FALSE(settings.save(storage));
}

namespace {

// Every kind the storage offers, with an array of children, to check that each one reads back.
class Point : public Stovar::CSettings {
public:
  bool serialize(bool tolerant, Stovar::CSettingsStorage& s, bool write, bool reset) override {
    // On reset, x goes back to 0 without touching the storage.
    if (reset) {
      x = 0;
      return true;
    }
    Stovar::CKeyWalk walk(tolerant, write);
    // The only key is one double. The lambda passed with the step result sets x back to 0.
    walk.step(s.valueDouble("x", &x, write), [&] { x = 0; });
    return walk.getResult();
  }
  double x = 0;
};

class AllKinds : public Stovar::CSettings {
public:
  bool serialize(bool tolerant, Stovar::CSettingsStorage& s, bool write, bool reset) override {
    if (reset) {
      *this = AllKinds();
      return true;
    }
    Stovar::CKeyWalk walk(tolerant, write);
    const auto keep = [] {};
    walk.step(s.valueUChar("uc", &uc, write), keep);
    walk.step(s.valueChar("c", &c, write), keep);
    walk.step(s.valueShort("sh", &sh, write), keep);
    walk.step(s.valueULong("ul", &ul, write), keep);
    walk.step(s.valueInt64("i64", &i64, write), keep);
    walk.step(s.valueUInt64("u64", &u64, write), keep);
    walk.step(s.valueDouble("d", &d, write), keep);
    walk.step(s.valueFloat("f", &f, write), keep);
    walk.step(s.valueBool("b", &b, write), keep);
    walk.step(s.valueWide("w", &w, write), keep);
    // When writing, the count starts as kUnknownCount; when reading, it starts at 0 and beginArray
    // fills in the stored count. The vector is then resized to that count before the elements are
    // read.
    unsigned count = write ? Stovar::CSettingsStorage::kUnknownCount : 0;
    // If beginArray fails, the elements and endArray are skipped entirely.
    if (walk.step(s.beginArray("points", &count, write), keep)) {
      if (!write) {
        points.assign(count, Point());
      }
      for (std::size_t i = 0; i < points.size(); ++i) {
        walk.step(s.arrayElement(static_cast<int>(i), &points[i], write), keep);
      }
      walk.step(s.endArray(write), keep);
    }
    return walk.getResult();
  }
  std::uint8_t uc = 0;
  std::int8_t c = 0;
  std::int16_t sh = 0;
  std::uint32_t ul = 0;
  std::int64_t i64 = 0;
  std::uint64_t u64 = 0;
  double d = 0;
  float f = 0;
  bool b = false;
  std::wstring w;
  std::vector<Point> points;
};

}  // namespace

TEST_F(SettingsFile, EveryKindReadsBackWhatWasSaved) {
  AllKinds out;
  // The values test each type's range. 200 fits only an unsigned byte, and u64 is the largest
  // 64-bit value. The wide text has non-ASCII letters and a CJK character, and -2.25e-300 needs a
  // three-digit exponent.
  out.uc = 200;
  out.c = -100;
  out.sh = -30000;
  out.ul = 4000000000u;
  out.i64 = -1234567890123456789;
  out.u64 = 18446744073709551615ull;
  out.d = 0.1;  // not exact in binary: a 6-digit form would lose it
  out.f = 1.0f / 3.0f;
  out.b = true;
  out.w = L"Gr\u00fc\u00dfe \u6f22";
  out.points = {Point(), Point(), Point()};
  out.points[0].x = 1.5;
  out.points[1].x = -2.25e-300;
  out.points[2].x = 3;
  {
    CSettingsStorageIniFile storage(path.c_str(), "Test");
    ASSERT_TRUE(out.save(storage));
  }
  AllKinds in;
  CSettingsStorageIniFile storage(path.c_str(), "Test");
  ASSERT_TRUE(in.load(storage));
  EXPECT_EQ(in.uc, out.uc);
  EXPECT_EQ(in.c, out.c);
  EXPECT_EQ(in.sh, out.sh);
  EXPECT_EQ(in.ul, out.ul);
  EXPECT_EQ(in.i64, out.i64);
  EXPECT_EQ(in.u64, out.u64);
  EXPECT_EQ(in.d, out.d);
  EXPECT_EQ(in.f, out.f);
  EXPECT_EQ(in.b, out.b);
  EXPECT_EQ(in.w, out.w);
  ASSERT_EQ(in.points.size(), 3u);
  EXPECT_EQ(in.points[1].x, -2.25e-300);

  const std::string text = read();
  // The array count is written as "points.Count" in the parent section, each element gets its own
  // "[Test.points.<i>]" section, and true is written as "TRUE".
  EXPECT_NE(text.find("points.Count=3\n"), std::string::npos);
  EXPECT_NE(text.find("[Test.points.2]\nx=3\n"), std::string::npos);
  EXPECT_NE(text.find("b=TRUE\n"), std::string::npos);
  // 0x0102 as 2 little-endian bytes is 02 01, checksum 03
  std::int16_t block = 0x0102;
  CSettingsStorageIniFile blocks(path.c_str(), "Blocks");
  // The last argument is true, so this writes the block as hex bytes followed by a checksum byte.
  ASSERT_TRUE(blocks.valueStruct("v", &block, sizeof block, true));
  EXPECT_NE(read().find("[Blocks]\nv=020103\n"), std::string::npos);
}

TEST_F(SettingsFile, DamagedValuesFailAndKeepTheVariable) {
  // "020104" has the right bytes, 02 01, but checksum 04 instead of 03. "0201" lacks the checksum
  // byte, and "maybe" is no boolean.
  write("[T]\nblock=020104\nshortblock=0201\nflag=maybe\nint=12\n");
  CSettingsStorageIniFile storage(path.c_str(), "T");
  std::int16_t block = 7;
  EXPECT_FALSE(storage.valueStruct("block", &block, sizeof block, false)) << "checksum mismatch";
  EXPECT_FALSE(storage.valueStruct("shortblock", &block, sizeof block, false)) << "no checksum";
  // Both failed block reads left the variable unchanged.
  EXPECT_EQ(block, 7);
  bool flag = true;
  EXPECT_FALSE(storage.valueBool("flag", &flag, false));
  EXPECT_TRUE(flag);
  std::int32_t missing = 5;
  EXPECT_FALSE(storage.valueInt("absent", &missing, false));
  EXPECT_EQ(missing, 5);
  std::string broken = "two\nlines";
  // The last argument is true: writing a value that contains a line feed is refused.
  EXPECT_FALSE(storage.valueString("multi", &broken, true)) << "a line end would break the file";
}
