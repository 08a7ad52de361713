// CBrowser and CData: exclusions, kept points, values and weights, the frozen total and the copy.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "CData.h"

namespace {

// Copies only the getNrPoints kept points, in their order, so rows can compare against plain
// vectors.
std::vector<double> keptPoints(const CBrowser& b) {
  return std::vector<double>(b.getPoints(), b.getPoints() + b.getNrPoints());
}

double* newArray(std::initializer_list<double> values) {
  auto a = std::make_unique<double[]>(values.size());
  std::copy(values.begin(), values.end(), a.get());
  // The caller must not free the array after this, because ownership passes to the data set it is
  // handed to.
  return a.release();  // the data set adopts it
}

}  // namespace

TEST(BrowserExclusions, KeepPointsOutsideTheRegions) {
  struct Row {
    const char* name;
    void (*exclude)(CBrowser&);
    std::vector<double> kept;
    size_t lists;
  };
  // Bounds set with setMinX and setMaxX drop the bound itself, while setExcludedRegion drops both
  // of its ends. Each exclusion call adds one list, setMinMaxX adds two, and clearing leaves none.
  const Row rows[] = {
      {"setMinX keeps points strictly above", [](CBrowser& b) { b.setMinX(2); }, {3, 4, 5}, 1},
      {"then setMaxX keeps strictly below", [](CBrowser& b) { b.setMinX(2); b.setMaxX(5); }, {3, 4}, 2},
      {"setMinMaxX in one call", [](CBrowser& b) { b.setMinMaxX(2, 5); }, {3, 4}, 2},
      {"region includes both ends", [](CBrowser& b) { b.setExcludedRegion(2, 4, 1); }, {1, 5}, 1},
      {"a repeated region adds a list and changes nothing",
       [](CBrowser& b) { b.setExcludedRegion(2, 4, 1); b.setExcludedRegion(2, 4, 1); }, {1, 5}, 2},
      {"a region matching nothing adds an empty list", [](CBrowser& b) { b.setExcludedRegion(10, 20, 1); },
       {1, 2, 3, 4, 5}, 1},
      {"a coordinate the points lack matches nothing", [](CBrowser& b) { b.setExcludedRegion(0, 10, 2); },
       {1, 2, 3, 4, 5}, 1},
      {"clear brings every point back", [](CBrowser& b) { b.setMinX(2); b.setMaxX(5); b.clearExcludedRegions(); },
       {1, 2, 3, 4, 5}, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    double all[] = {1, 2, 3, 4, 5};
    // A fresh array and browser for each row, so exclusions from one row never carry into the
    // next.
    CBrowser b(1, 5, all, 0);
    r.exclude(b);
    EXPECT_EQ(keptPoints(b), r.kept);
    EXPECT_EQ(b.getExcludedPoints().size(), r.lists);
    // Exclusions change only the kept view; the count of all points stays 5.
    EXPECT_EQ(b.getNrallPoints(), 5);
  }
}

// A NaN coordinate compares false against both ends of a region, so it falls in no region, even
// one spanning the whole range: only NaN is left of the three points.
TEST(BrowserExclusions, NaNPointStaysKept) {
  double all[] = {1, std::nan(""), 3};
  CBrowser b(1, 3, all, 0);
  b.setExcludedRegion(-1e300, 1e300, 1);
  ASSERT_EQ(b.getNrPoints(), 1);
  EXPECT_TRUE(std::isnan(b.getPoints()[0]));
}

// A data set over the points 1..5 with values 10..50, as an importer hands it over.
class DataSetFixture : public testing::Test {
protected:
  void SetUp() override {
    data.setPoints(1, 5, all);
    data.setValues(newArray({10, 20, 30, 40, 50}));
    data.setWeights(newArray({1, 2, 3, 4, 5}));
  }
  double all[5] = {1, 2, 3, 4, 5};
  CData data;
};

TEST_F(DataSetFixture, ExclusionsRebuildValuesAndWeights) {
  // Excluding 2 to 3 inclusive keeps points 1, 4 and 5, so the rebuilt arrays hold values 10, 40,
  // 50 and weights 1, 4, 5.
  data.setExcludedRegion(2, 3, 1);
  ASSERT_EQ(data.getNrPoints(), 3);
  const double values[] = {10, 40, 50};
  const double weights[] = {1, 4, 5};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(data.getValue(i), values[i]);
    EXPECT_EQ(data[i], values[i]);
    EXPECT_EQ(data.getWeight(i), weights[i]);
  }
}

TEST_F(DataSetFixture, SetValuesZeroesExcludedPointsButSetWeightsKeepsThem) {
  data.setMaxX(4);  // keeps 1, 2, 3
  // setValues takes one value per kept point and puts them at the kept positions; excluded
  // positions become 0. setWeights fills the kept positions too but leaves the excluded weights 4
  // and 5 as they were.
  data.setValues(newArray({7, 8, 9}));
  data.setWeights(newArray({0.5, 0.6, 0.7}));
  const std::vector<double> allValues(data.getallValues(), data.getallValues() + 5);
  const std::vector<double> allWeights(data.getallWeights(), data.getallWeights() + 5);
  EXPECT_EQ(allValues, (std::vector<double>{7, 8, 9, 0, 0}));
  EXPECT_EQ(allWeights, (std::vector<double>{0.5, 0.6, 0.7, 4, 5}));
}

TEST_F(DataSetFixture, TotalWeightIsFrozenAtFirstCall) {
  EXPECT_EQ(data.getTotalWeight(), 150.0);  // 10 + 20 + 30 + 40 + 50
  data.setMinX(3);
  // After the exclusion the new values would sum to 2, yet the total stays at the 150 taken by the
  // first call.
  data.setValues(newArray({1, 1}));
  EXPECT_EQ(data.getTotalWeight(), 150.0);
}

TEST_F(DataSetFixture, CopyHasSamePointsAndMaskAndOwnsThem) {
  data.setExcludedRegion(2, 3, 1);
  auto copy = std::make_unique<CData>(data);
  all[0] = -1;  // the copy holds its own all-point array
  EXPECT_EQ(copy->getNrallPoints(), 5);
  EXPECT_EQ(copy->getAllPoints()[0], 1.0);
  EXPECT_EQ(keptPoints(*copy), keptPoints(data));
  EXPECT_EQ(std::vector<unsigned char>(copy->getExcludeMask(), copy->getExcludeMask() + 5),
            (std::vector<unsigned char>{0, 1, 1, 0, 0}));
  // Values are not carried into the copy, but weights are: getWeight(1) is the weight of the
  // second kept point, point 4.
  EXPECT_EQ(copy->getValues(), nullptr);
  EXPECT_EQ(copy->getSpace(), -1);
  EXPECT_EQ(copy->getWeight(1), 4.0);

  copy->setValues(newArray({100, 400, 500}));
  const std::vector<double> allValues(copy->getallValues(), copy->getallValues() + 5);
  // The three new values go to the kept positions 0, 3 and 4.
  EXPECT_EQ(allValues, (std::vector<double>{100, 0, 0, 400, 500}));
}

// Kernel pattern per evaluation: copy, take calculated values, write through getVectorY, drop.
// LeakSanitizer fails the run if any of these arrays outlives its data set.
TEST_F(DataSetFixture, CopiesAndWrittenValuesAreFreedByTheirOwner) {
  for (int iteration = 0; iteration < 3; ++iteration) {
    CData copy(data);
    copy.setValues(newArray({1, 2, 3, 4, 5}));
    // getVectorY gives writable access to the kept values, so this write is read back by getValue.
    copy.getVectorY()[0] = 9;
    EXPECT_EQ(copy.getValue(0), 9.0);
  }
  CBrowser adopted;
  // adoptPoints takes a new[] array, which the browser must free for the leak check to pass.
  adopted.adoptPoints(1, 2, newArray({1, 2}));
  EXPECT_EQ(adopted.getNrPoints(), 2);
}
