// The scattering-factor table: names, order and the coefficients of telling rows.
#include "ScatteringFactorTable.h"

#include "ElementTableData.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <set>
#include <string>

using namespace varn;

namespace {

struct Coefficients {
  double a1, a2, a3, a4, c, b1, b2, b3, b4;
};

void expectRow(int index, const char* name, const Coefficients& e) {
  SCOPED_TRACE(name);
  const ScatteringFactorRow& row = scatteringFactorTable[index];
  EXPECT_STREQ(row.name, name);
  const double got[9] = {row.a[0], row.a[1], row.a[2], row.a[3], row.c,
                         row.b[0], row.b[1], row.b[2], row.b[3]};
  const double want[9] = {e.a1, e.a2, e.a3, e.a4, e.c, e.b1, e.b2, e.b3, e.b4};
  // The table holds the printed six-digit values exactly.
  for (int i = 0; i < 9; ++i) EXPECT_EQ(got[i], want[i]) << "coefficient " << i;
}

}  // namespace

TEST(ScatteringFactorTable, TellingRows) {
  // International Tables Vol. C, Table 6.1.1.4.
  expectRow(findScatteringFactorRow("C"), "C",
            {2.31, 1.02, 1.5886, 0.865, 0.2156, 20.8439, 10.2075, 0.5687, 51.6512});
  expectRow(findScatteringFactorRow("FE"), "FE",
            {11.7695, 7.3573, 3.5222, 2.3045, 1.0369, 4.7611, 0.3072, 15.3535, 76.8805});
  expectRow(findScatteringFactorRow("ONE"), "ONE", {0, 0, 0, 0, 1, 0, 0, 0, 0});
  const int h = findScatteringFactorRow("H");
  expectRow(h, "H",
            {0.489918, 0.262003, 0.196767, 0.049879, 0.001305, 20.6593, 7.74039, 49.5519, 2.20159});
  expectRow(h + 1, "H",
            {0.493002, 0.322912, 0.140191, 0.04081, 0.003038, 10.5109, 26.1257, 3.14236, 57.7997});
}

TEST(ScatteringFactorTable, LayoutAndOrder) {
  EXPECT_STREQ(scatteringFactorTable[0].name, "");
  EXPECT_STREQ(scatteringFactorTable[1].name, "AC");
  EXPECT_STREQ(scatteringFactorTable[213].name, "ZR+4");
  EXPECT_STREQ(scatteringFactorTable[214].name, "ONE");
  EXPECT_STREQ(scatteringFactorTable[215].name, "NULL");
  EXPECT_STREQ(scatteringFactorTable[216].name, "NONE");
  // Rows 1..213 ordered by name, so an ion follows its element.
  for (int i = 2; i <= 213; ++i) {
    SCOPED_TRACE(scatteringFactorTable[i].name);
    EXPECT_LE(std::strcmp(scatteringFactorTable[i - 1].name, scatteringFactorTable[i].name), 0);
  }
  // f0 at s = 0 is close to the electron count: a1+a2+a3+a4+c. Fe: 26, Fe3+: 23, O2-: 10.
  struct Row { const char* name; double electrons; };
  for (const Row& r : {Row{"FE", 26}, Row{"FE+3", 23}, Row{"O-2", 10}, Row{"CL-1", 18}, Row{"U+6", 86}}) {
    SCOPED_TRACE(r.name);
    const ScatteringFactorRow& row = scatteringFactorTable[findScatteringFactorRow(r.name)];
    // The four-Gaussian fits reproduce f0(0) to a few hundredths of an electron.
    EXPECT_NEAR(row.a[0] + row.a[1] + row.a[2] + row.a[3] + row.c, r.electrons, 0.06);
  }
}

TEST(ScatteringFactorTable, EveryAtomAndIonSumsToItsElectrons) {
  // Rows that are no free atom or ion: valence carbon and silicon, the bonded and the free
  // hydrogen, the pseudo-atoms and the empty row 0.
  const std::multiset<std::string> notAnIon = {"CVAL", "SIV", "H", "H", "ONE", "NULL", "NONE", ""};
  std::multiset<std::string> skipped;
  for (const ScatteringFactorRow& row : scatteringFactorTable) {
    SCOPED_TRACE(row.name);
    if (notAnIon.count(row.name) != 0) {
      skipped.insert(row.name);
      continue;
    }
    // NAME, NAME+n or NAME-n; Z is the element's place in the periodic table.
    const std::string name = row.name;
    const std::size_t sign = name.find_first_of("+-");
    const std::string symbol = name.substr(0, sign);
    const ElementRow* element = findElementRow(symbol);
    ASSERT_NE(element, nullptr) << "no element " << symbol;
    const int z = static_cast<int>(element - elementTable) + 1;
    const int charge = sign == std::string::npos ? 0 : std::atoi(name.c_str() + sign);
    ASSERT_TRUE(sign == std::string::npos || charge != 0) << "no charge in " << name;
    // f0 at s = 0 is the electron count; the four-Gaussian fits keep it to a few hundredths,
    // so a row off by more than 0.1 belongs to another atom or ion.
    EXPECT_NEAR(row.a[0] + row.a[1] + row.a[2] + row.a[3] + row.c, z - charge, 0.1);
  }
  EXPECT_EQ(skipped, notAnIon);
}

TEST(ScatteringFactorTable, Lookup) {
  struct Row {
    const char* type;
    const char* found;  // null: not found
  };
  const Row rows[] = {
      {"fe+3", "FE+3"}, {"Fe+2", "FE+2"}, {"one", "ONE"}, {"none", "NONE"}, {"cval", "CVAL"},
      {"", ""},  // the empty type matches row 0
      {"XX", nullptr}, {"Fe3+", nullptr}, {"iron", nullptr}, {"FE ", nullptr},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.type);
    const int index = findScatteringFactorRow(r.type);
    if (r.found == nullptr) {
      EXPECT_EQ(index, -1);
    } else {
      ASSERT_GE(index, 0);
      EXPECT_STREQ(scatteringFactorTable[index].name, r.found);
    }
  }
  EXPECT_EQ(findScatteringFactorRow(nullptr), -1);
}
