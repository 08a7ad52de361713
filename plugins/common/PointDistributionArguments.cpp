// The argument callback of the point-by-point size components.
#include "PointDistributionArguments.h"

#include "CrystalShapes.h"
#include "IParser.h"
#include "PointDistributionModel.h"

#include <cctype>
#include <cstdio>
#include <memory>
#include <string>

namespace varn {
namespace {

using Text = std::unique_ptr<char[]>;

// What each script argument must be, by position; null: not tested.
const char* const kBingrainKinds[] = {"string (domain shape)", "string (distribution input file)",
                                      "string (distribution output file)", nullptr};
// One entry per possible Meshgrain argument; the Bingrain table ends in null, so its fourth
// argument (smoothing) is never tested for being a string.
const char* const kMeshgrainKinds[] = {"string (domain shape)", "string (parameter base name)",
                                       "string (distribution input file)", "string (distribution output file)",
                                       "distribution smoothing"};

// Every refusal goes through here: the message becomes the parser's error and the callback returns
// 1, against 0 on success.
int fail(IParser* parser, const std::string& message) {
  parser->setError()->pushString(message.c_str());
  return 1;
}

// Owns the string the parser returns for the last argument and frees it with delete[] when the
// Text goes out of scope.
Text takeLast(IParser* parser) { return Text{parser->getString(parser->getNrArgs() - 1)}; }

// Parameter names go into the refined script, so the base must make names it can read back.
bool isNameBase(const char* base) {
  // "_w1" and "size" pass; "1w" fails on its first character, "a-b" fails in the loop, and a null
  // or empty base fails here.
  if (base == nullptr || !(std::isalpha(static_cast<unsigned char>(base[0])) || base[0] == '_')) return false;
  for (const char* c = base; *c; ++c) {
    if (!std::isalnum(static_cast<unsigned char>(*c)) && *c != '_') return false;
  }
  return true;
}

}  // namespace

int readPointDistributionArguments(IParser* parser, const ArgumentLayout& layout) {
  const std::string name = layout.scriptName;
  // With up to two optional arguments, Bingrain takes 2 to 4 arguments and Meshgrain 3 to 5.
  const int required = layout.hasBaseName ? 3 : 2;
  const int n = parser->getNrArgs();
  if (n < required || n > required + 2) {
    return fail(parser, name + (layout.hasBaseName
                                    ? ": 3, 4 or 5 arguments expected (shape, base name, input file [, output file "
                                      "[, smoothing]])"
                                    : ": 2, 3 or 4 arguments expected (shape, input file [, output file [, "
                                      "smoothing]])"));
  }
  // n is at most required + 2, so i stays below 4 for Bingrain and below 5 for Meshgrain, inside
  // each table.
  const char* const* kinds = layout.hasBaseName ? kMeshgrainKinds : kBingrainKinds;
  for (int i = 0; i < n; ++i) {
    if (kinds[i] != nullptr && !parser->isString(i)) {
      return fail(parser, name + " arg " + std::to_string(i + 1) + ": " + kinds[i]);
    }
  }
  // Anything other than a point-distribution model is refused after the class name is printed.
  auto* model = dynamic_cast<CPointDistributionModel*>(parser->getNewFunction());
  if (model == nullptr) {
    std::printf("%s !?!|?!|", layout.className);
    return fail(parser, name + ": no model object to set up");
  }

  // The strings are taken from the back: smoothing, then output, input, base and shape. Only the
  // presence of the smoothing argument counts, not its text.
  if (n == required + 2) {
    takeLast(parser);  // any text switches the smoothing on
    model->smoothing = true;
  }
  Text outputPath;
  if (n >= required + 1) {
    Text output = takeLast(parser);
    outputPath.reset(parser->makeOutputName(output.get()));
  }
  Text input = takeLast(parser);
  // The plain input name is kept as well: without an output argument, the output name is made from
  // it.
  Text inputPath{parser->makeInputName(input.get())};
  Text base = layout.hasBaseName ? takeLast(parser) : Text{};
  Text shape = takeLast(parser);

  // The base name is tested only after every string was taken, so each one is freed on any return.
  if (layout.hasBaseName && !isNameBase(base.get())) {
    return fail(parser, name + " arg 2: the parameter base name must be a letter or '_' followed by letters, "
                               "digits or '_', got \"" + (base ? base.get() : "") + "\"");
  }
  DistributionFile file = readDistributionFile(inputPath ? inputPath.get() : "");
  if (!file.error.empty()) return fail(parser, file.error);
  // The fewest points differ by component, while readDistributionFile itself refuses only a file
  // with no points.
  if (static_cast<int>(file.points.size()) < layout.minPoints) {
    return fail(parser, name + " needs at least " + std::to_string(layout.minPoints) + " distribution points");
  }
  const std::optional<DomainShape> code = findDomainShape(shape.get());
  if (!code) return fail(parser, name + " arg 1: unknown domain shape \"" + (shape ? shape.get() : "") + "\"");
  if (!outputPath) outputPath.reset(parser->makeOutputName(input.get()));

  // The model is filled only after every check passed; a refused call can still have switched
  // smoothing on.
  model->domainCode = *code;
  model->inputName = inputPath.get();
  model->outName = outputPath ? outputPath.get() : "";
  model->filePoints = std::move(file.points);
  if (layout.hasBaseName) model->baseName = base.get();
  return 0;
}

}  // namespace varn
