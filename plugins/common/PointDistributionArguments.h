// The argument callback shared by the point-by-point size components:
//   Bingrain(shape, inputFile [, outputFile [, smoothing]])
//   Meshgrain(shape, baseName, inputFile [, outputFile [, smoothing]])
// Tests the count and kinds first, then takes the strings from the back, maps the file names
// into the session, reads the distribution file and leaves everything in the new model.
#pragma once

class IParser;

namespace varn {

struct ArgumentLayout {
  const char* scriptName;  // "Bingrain"
  const char* className;   // "CBingrain"
  int minPoints;           // fewest distribution points the model can use
  bool hasBaseName;        // a parameter base name follows the shape
};

int readPointDistributionArguments(IParser* parser, const ArgumentLayout& layout);

}  // namespace varn
