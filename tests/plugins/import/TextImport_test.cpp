// TextImport.so through dlopen: descriptors, reading .xy and .xye files, refusals, round trips.
#include <gtest/gtest.h>

#include <cmath>
#include <dlfcn.h>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "CData.h"
#include "IClassDesc.h"
#include "IImporter.h"
#include "ImportProblem.h"
#include "ScratchFolder.h"

namespace fs = std::filesystem;

namespace {

class TextImport : public testing::Test {
protected:
  // Runs once for the whole suite; RTLD_NOW resolves every symbol when the library opens, so an
  // unresolved one fails here with dlerror's text instead of at a later call.
  static void SetUpTestSuite() {
    library = dlopen(VARN_PLUGIN_DIR "/TextImport.so", RTLD_NOW);
    ASSERT_NE(library, nullptr) << dlerror();
    getNumber = reinterpret_cast<GetClassNumberFunc>(dlsym(library, "getClassNumber"));
    getDesc = reinterpret_cast<GetClassDescFunc>(dlsym(library, "getClassDesc"));
    ASSERT_NE(getNumber, nullptr);
    ASSERT_NE(getDesc, nullptr);
  }

  // The descriptor serving ext, as the kernel would find it.
  std::unique_ptr<IImportDesc> descriptorFor(const std::string& ext) {
    // Asks for every class index the module reports and takes ownership of each descriptor; a
    // descriptor that is no import class, or that serves another extension, is freed at the end of
    // its iteration.
    for (int i = 0; i < getNumber(); ++i) {
      std::unique_ptr<IClassDesc> d(getDesc(i));
      if (auto* importDesc = dynamic_cast<IImportDesc*>(d.get()); importDesc && ext == importDesc->getExtension()) {
        // The object moves to a unique_ptr of the import interface, so the first pointer must let
        // go first; without release, both would delete it.
        d.release();
        return std::unique_ptr<IImportDesc>(importDesc);
      }
    }
    // Null when no class serves ext.
    return nullptr;
  }

  std::unique_ptr<IImporter> importerFor(const std::string& ext) {
    auto d = descriptorFor(ext);
    // The descriptor is destroyed on return; only the importer it created is handed to the caller,
    // cast to IImporter.
    return d ? std::unique_ptr<IImporter>(static_cast<IImporter*>(d->create())) : nullptr;
  }

  std::string writeFile(const std::string& name, const std::string& text) {
    const std::string path = (dir / name).string();
    // Binary mode passes the text byte for byte, so the "\r\n" endings reach the importer as
    // written. The temporary stream closes at the end of this statement, before anything reads the
    // file.
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }

  // Loads path with the importer for its extension; the result code and the data set.
  int load(const std::string& ext, const std::string& path, const char* space, std::unique_ptr<CData>& data) {
    auto importer = importerFor(ext);
    // out starts null, so a refused load leaves data empty, which the refusal tests check.
    CData* out = nullptr;
    const int result = importer->load(path.c_str(), space, nullptr, 0.0, &out);
    // data takes whatever the importer produced, replacing any set it held before.
    data.reset(out);
    return result;
  }

  // Copies n values into a vector, so a whole array compares in one EXPECT_EQ.
  static std::vector<double> kept(const double* values, int n) { return std::vector<double>(values, values + n); }

  // Column 0 of each point counted by getNrPoints; after setExcludedRegion that count drops
  // excluded points, so only kept x appear.
  static std::vector<double> keptX(const CData& data) {
    std::vector<double> x;
    for (int i = 0; i < data.getNrPoints(); ++i) {
      x.push_back(data.getPoint(i)[0]);
    }
    return x;
  }

  ScratchFolder scratch{"varn_textimport"};
  // Initialised from scratch, which must come first: members are built in declaration order.
  const fs::path dir = scratch.path();
  static inline void* library = nullptr;
  static inline GetClassNumberFunc getNumber = nullptr;
  static inline GetClassDescFunc getDesc = nullptr;
};

}  // namespace

TEST_F(TextImport, OffersTwoImportClasses) {
  // Exactly two classes; indices 2 and -1 lie outside 0..1 and must give null, not a descriptor.
  ASSERT_EQ(getNumber(), 2);
  EXPECT_EQ(getDesc(2), nullptr);
  EXPECT_EQ(getDesc(-1), nullptr);
  for (const char* ext : {"xy", "xye"}) {
    SCOPED_TRACE(ext);
    auto d = descriptorFor(ext);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->getType(), IClassDesc::kImportClass);
    // Both descriptors offer the same four space words; SpaceMustBeOneOfItsWords maps each word to
    // its position.
    EXPECT_STREQ(d->getSpaces(), "tth q qnm s");
  }
}

// The first line is a header, not a comment, and must be skipped. Lines led by #, ! or ; are
// comments; blank lines are skipped; fields split on commas or white space; CR is dropped.
TEST_F(TextImport, ReadsCommentsHeadersCrLfAndCommas) {
  const std::string path = writeFile("scan.xy",
                                     "Sample: corundum, step 0.5\r\n"
                                     "# written by the diffractometer\r\n"
                                     "! another comment\r\n"
                                     "; and another\r\n"
                                     "10.0, 4.0\r\n"
                                     "\r\n"
                                     "  10.5\t0.25\r\n"
                                     "11.0 ,  9e0 \r\n"
                                     "# trailing comment\r\n");
  std::unique_ptr<CData> data;
  // "q" is the second word of the spaces, so getSpace gives 1.
  ASSERT_EQ(load("xy", path, "q", data), 0);
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(data->getType(), 1);
  EXPECT_EQ(data->getSpace(), 1);
  ASSERT_EQ(data->getNrPoints(), 3);
  EXPECT_EQ(keptX(*data), (std::vector<double>{10.0, 10.5, 11.0}));
  EXPECT_EQ(kept(data->getValues(), 3), (std::vector<double>{4.0, 0.25, 9.0}));
  // sigma = sqrt(y) for counts of 1 or more, else 1
  EXPECT_EQ(kept(data->getWeights(), 3), (std::vector<double>{2.0, 1.0, 3.0}));
}

TEST_F(TextImport, SpaceMustBeOneOfItsWords) {
  const std::string path = writeFile("a.xye", "1 5 0.5\n2 6 0\n");
  struct Row { const char* space; int code; };
  // The code is the word's position in "tth q qnm s"; null loads as tth. Only a whole, same-case
  // word counts: "qn" is a prefix, "TTH" differs in case, and "" and "tth q" are no single word.
  const Row rows[] = {{"tth", 0}, {"q", 1}, {"qnm", 2}, {"s", 3}, {nullptr, 0},
                      {"qn", -1}, {"TTH", -1}, {"", -1}, {"tth q", -1}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.space ? r.space : "(null)");
    std::unique_ptr<CData> data;
    const int result = load("xye", path, r.space, data);
    if (r.code < 0) {
      EXPECT_NE(result, 0);
      EXPECT_EQ(data, nullptr);
    } else {
      ASSERT_EQ(result, 0);
      EXPECT_EQ(data->getSpace(), r.code);
      // A .xye file gives sigma in its third column, so 0 is kept as written, unlike the rule for
      // .xy files.
      EXPECT_EQ(kept(data->getWeights(), 2), (std::vector<double>{0.5, 0.0})) << "sigma from the file";
    }
  }
}

TEST_F(TextImport, RefusesBadFiles) {
  // Result codes of the module: 3 unreadable line, 4 not finite, 5 negative sigma,
  // 6 x not increasing, 7 no points, 1 cannot open. The reason goes to the kernel too.
  struct Row { const char* name; const char* ext; const char* text; int result; const char* reason; };
  // 1e400 overflows double to infinity and is refused as not finite, like nan and inf. Equal x
  // counts as not increasing, the same as a decrease.
  const Row rows[] = {
      {"not a number", "xy", "1 2\n2 nan\n", 4, "line 2: a number is not finite"},
      {"infinite", "xy", "1 inf\n", 4, "line 1: a number is not finite"},
      {"overflowing", "xy", "1 1e400\n", 4, "line 1: a number is not finite"},
      {"negative sigma", "xye", "1 2 -0.1\n", 5, "line 1: sigma is negative"},
      {"x repeated", "xy", "1 2\n1 3\n", 6, "line 2: x does not increase"},
      {"x decreasing", "xy", "2 2\n1 3\n", 6, "line 2: x does not increase"},
      {"text after the data starts", "xy", "1 2\nend of data\n", 3, "line 2: expected two numbers x, y"},
      {"a field that is no number", "xy", "1 2\n2 3x\n", 3, "line 2: expected two numbers x, y"},
      {"sigma column missing", "xye", "1 2\n", 3, "line 1: expected three numbers x, y, sigma"},
      {"only comments", "xy", "# nothing\n\n", 7, "no data points"},
      {"empty", "xye", "", 7, "no data points"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const std::string path = writeFile(std::string("bad.") + r.ext, r.text);
    std::unique_ptr<CData> data;
    // Drops any reason left by an earlier load, so each row sees only its own.
    takeImportProblem();
    // stdout is captured so the check below can see that the console names the file.
    testing::internal::CaptureStdout();
    EXPECT_EQ(load(r.ext, path, "tth", data), r.result);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("bad."), std::string::npos) << "the console names the file";
    EXPECT_EQ(data, nullptr);
    EXPECT_EQ(takeImportProblem(), r.reason);
  }
  std::unique_ptr<CData> data;
  testing::internal::CaptureStdout();
  EXPECT_EQ(load("xy", (dir / "missing.xy").string(), "tth", data), 1);
  // Ends the capture; its text is not checked.
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(takeImportProblem(), "cannot be read");
  // Reuses data; load resets it to the new set.
  ASSERT_EQ(load("xy", writeFile("good.xy", "1 2\n"), "tth", data), 0);
  EXPECT_EQ(takeImportProblem(), "") << "a load that works leaves no reason";
}

TEST_F(TextImport, SavedCurveLoadsAgain) {
  struct Row { const char* ext; };
  // Each extension makes a round trip: load, exclude 20.1, replace the values, save, then load the
  // saved file.
  for (const Row& r : {Row{"xy"}, Row{"xye"}}) {
    SCOPED_TRACE(r.ext);
    const std::string ext = r.ext;
    const std::string path = writeFile("measured." + ext, ext == "xy" ? "20 100\n20.1 121\n20.2 0.5\n20.3 4\n"
                                                                      : "20 100 10\n20.1 121 11\n20.2 0.5 0.7\n20.3 4 2\n");
    std::unique_ptr<CData> measured;
    ASSERT_EQ(load(ext, path, "tth", measured), 0);
    measured->setExcludedRegion(20.05, 20.15, 1);  // 20.1 is not kept and is not written
    ASSERT_EQ(measured->getNrPoints(), 3);

    // The copy keeps x, the exclusion and the weights; only the values are replaced below.
    CData calculated(*measured);
    // Values chosen to need all 17 digits: a short format would not read back the same.
    calculated.setValues(new double[3]{0.1 + 0.2, 1.0 / 3.0, 2.0e-7});
    auto importer = importerFor(ext);
    const std::string out = (dir / ("out_measured." + ext)).string();
    ASSERT_EQ(importer->save(out.c_str(), &calculated), 0);

    std::unique_ptr<CData> reloaded;
    ASSERT_EQ(load(ext, out, "tth", reloaded), 0);
    EXPECT_EQ(keptX(*reloaded), (std::vector<double>{20.0, 20.2, 20.3}));
    // Exact equality: the saved text must give back every bit of each value.
    EXPECT_EQ(kept(reloaded->getValues(), 3), (std::vector<double>{0.1 + 0.2, 1.0 / 3.0, 2.0e-7}));
    if (ext == "xye") {
      // Sigma goes through the save: 10, 0.7 and 2, with 11 gone along with the excluded 20.1.
      EXPECT_EQ(kept(reloaded->getWeights(), 3), (std::vector<double>{10, 0.7, 2}));
    }
  }
}

TEST_F(TextImport, SaveRefusesWhatCouldNotLoadAgain) {
  std::unique_ptr<CData> measured;
  ASSERT_EQ(load("xy", writeFile("m.xy", "1 4\n2 9\n"), "tth", measured), 0);
  CData calculated(*measured);
  // A NaN value would be refused as not finite when loaded again (code 4), so save must refuse it.
  calculated.setValues(new double[2]{1.0, NAN});
  auto importer = importerFor("xy");
  testing::internal::CaptureStdout();
  EXPECT_NE(importer->save((dir / "out.xy").c_str(), &calculated), 0);
  // The folder "no" does not exist, so the file cannot be written, even for data that loaded.
  EXPECT_NE(importer->save((dir / "no" / "out.xy").c_str(), measured.get()), 0);
  testing::internal::GetCapturedStdout();
}
