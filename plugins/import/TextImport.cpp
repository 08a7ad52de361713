// The TextImport module: importers for ".xy" and ".xye" text patterns.
#include <algorithm>
#include <cstdio>
#include <memory>
#include <new>
#include <string>

#include "CData.h"
#include "IClassDesc.h"
#include "IImporter.h"
#include "ImportProblem.h"
#include "TextPattern.h"
#include "VarnExport.h"

namespace {

using namespace textimport;

// Each point carries one coordinate, its x; adoptPoints receives it as the dimension.
constexpr int kDimension = 1;

// On the console, and for the kernel to pass on to the client.
int report(PatternStatus status, const char* path, const std::string& problem) {
  // Prints to the console, stores the text with setImportProblem and hands the status back as an
  // int, so load and save can return the call directly.
  std::printf("TextImport: %s: %s\n", path ? path : "(no file)", problem.c_str());
  setImportProblem(problem);
  return status;
}

bool readWhole(const char* path, std::string& text) {
  // A null path opens no file and is reported like an unreadable one.
  std::FILE* file = path ? std::fopen(path, "rb") : nullptr;
  if (!file) {
    return false;
  }
  // Reads 64 KiB at a time until fread returns 0; end of file and a read error both end the loop,
  // so ferror tells them apart afterwards.
  char buffer[65536];
  std::size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
    text.append(buffer, n);
  }
  const bool ok = !std::ferror(file);
  std::fclose(file);
  return ok;
}

// A copy of values as a new[] block for the data set to adopt.
std::unique_ptr<double[]> newArray(const std::vector<double>& values) {
  auto out = std::make_unique<double[]>(values.size());
  std::copy(values.begin(), values.end(), out.get());
  return out;
}

class CTextImporter : public IImporter {
public:
  explicit CTextImporter(bool withSigma) : withSigma(withSigma) {}

  int load(const char* path, const char* space, const char* /*options*/, double /*wavelength*/,
           CData** out) override {
    // With nowhere to put a result it fails at once, without reporting.
    if (!out) {
      return kCannotOpen;
    }
    // A null space means "tth", code 0.
    const int code = spaceCode(space ? space : "tth");
    if (code < 0) {
      return report(kUnknownSpace, path, std::string("space ") + (space ? space : "") + " is not one of " + kSpaces);
    }
    std::string text;
    if (!readWhole(path, text)) {
      return report(kCannotOpen, path, "cannot be read");
    }
    Pattern pattern;
    std::string problem;
    if (const PatternStatus status = readPattern(text, withSigma, pattern, problem); status != kPatternOk) {
      return report(status, path, problem);
    }
    // readPattern stops before more than INT_MAX points, so the cast cannot overflow.
    const int n = static_cast<int>(pattern.x.size());
    auto data = std::make_unique<CData>();
    data->adoptPoints(kDimension, n, newArray(pattern.x).release());
    data->setSpace(code);
    data->setValues(newArray(pattern.y).release());
    // The sigma column becomes the weights.
    data->setWeights(newArray(pattern.sigma).release());
    *out = data.release();  // the caller owns the data set now
    return kPatternOk;
  }

  int save(const char* path, CData* data) override {
    // Only the first coordinate of each point is written, so at least one dimension is needed.
    if (!data || !data->getValues() || data->getDim() < 1) {
      return report(kCannotWrite, path, "no calculated values to write");
    }
    Pattern pattern;
    const int n = data->getNrPoints();
    const double* sigma = data->getWeights();
    for (int i = 0; i < n; ++i) {
      pattern.x.push_back(data->getPoint(i)[0]);
      pattern.y.push_back(data->getValue(i));
      // Without weights sigma is 1; formatPattern writes sigma only for the .xye importer.
      pattern.sigma.push_back(sigma ? sigma[i] : 1.0);
    }
    std::string text;
    std::string problem;
    if (const PatternStatus status = formatPattern(pattern, withSigma, text, problem); status != kPatternOk) {
      return report(status, path, problem);
    }
    std::FILE* file = path ? std::fopen(path, "wb") : nullptr;
    if (!file) {
      return report(kCannotWrite, path, "cannot be written");
    }
    // fclose flushes the buffer, so its failure counts as a failed write too.
    const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    const bool closed = std::fclose(file) == 0;
    return written && closed ? kPatternOk : report(kCannotWrite, path, "cannot be written");
  }

private:
  bool withSigma;
};

class CTextImportDesc : public IImportDesc {
public:
  CTextImportDesc(const char* name, const char* extension, bool withSigma)
      : name(name), extension(extension), withSigma(withSigma) {}

  // The pointer is cast to IImporter* before becoming void*, so a caller that casts it back to
  // IImporter* gets the right base; nothrow new gives null when allocation fails.
  void* create() override { return static_cast<IImporter*>(new (std::nothrow) CTextImporter(withSigma)); }
  const char* getName() override { return name; }
  const char* getExtension() override { return extension; }
  const char* getSpaces() override { return kSpaces; }

private:
  const char* name;
  const char* extension;
  bool withSigma;
};

}  // namespace

extern "C" VARN_API int getClassNumber() {
  // Matches the cases 0 and 1 of getClassDesc.
  return 2;
}

extern "C" VARN_API IClassDesc* getClassDesc(int i) {
  switch (i) {
    // Each call allocates a new descriptor; both share the reader and differ only in the sigma
    // column.
    case 0: return new (std::nothrow) CTextImportDesc("TextImportXY", "xy", false);
    case 1: return new (std::nothrow) CTextImportDesc("TextImportXYE", "xye", true);
    // Any other index has no class.
    default: return nullptr;
  }
}
