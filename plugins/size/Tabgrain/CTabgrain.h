// "Tabgrain": size broadening of crystallites whose common volume is tabulated in a coefficient
// file per truncation level and direction, for a lognormal or delta size distribution.
#pragma once

#include "ComponentFrame.h"
#include "TabFile.h"

#include <string>
#include <vector>

namespace varn {

constexpr int kTabgrainVersion = -1;

// The file level a truncation t in [0, 1] selects: ceil(100 |t|), where a value within rounding
// error of a whole level is that level (0.07 selects 7, 0.123 selects 13).
int truncationLevel(double truncation);

// The first record of level whose direction matches (|h|, |k|, |l|) to 0.001 in each normalised
// component; null when there is none.
const TabRecord* findTabRecord(const std::vector<TabRecord>& records, int level, double h, double k,
                               double l);

class CTabgrain final : public IFTestCS {
 public:
  ~CTabgrain() override;

  void onInit() override {}
  int getDataKind() override { return 1; }
  ParserFunc getFunc() override { return &takeArguments; }
  void getCacheParams(double*& key) override { key = nullptr; }
  void compute(CVectorCOW& c, CVectorCOW& s, CBrowser* b) override;

  // Tabgrain(file, distribution, mean, variance, truncation)
  static int takeArguments(IParser* parser);

  int distributionCode = 0;
  std::string fileName;  // as the script gave it
  std::vector<TabRecord> records;
};

}  // namespace varn
