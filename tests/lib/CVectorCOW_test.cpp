// CVectorCOW: the empty, owned and external states, sharing on copy and unsharing on write.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "CVectorCOW.h"

TEST(VectorCOW, EmptyReadsZeroWithoutStorage) {
  const CVectorCOW v(5);
  EXPECT_EQ(v.get(2), 0.0);
  EXPECT_EQ(v[2], 0.0);
  EXPECT_EQ(v(2), nullptr);

  testing::internal::CaptureStdout();
  v.print("v");
  std::fflush(stdout);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("no allocation 5\n"), std::string::npos) << out;
}

TEST(VectorCOW, PrintShowsTheRepresentationAddressAndValues) {
  CVectorCOW v(3, true);
  v[1] = 7;
  testing::internal::CaptureStdout();
  v.print("label");
  std::fflush(stdout);
  const std::string out = testing::internal::GetCapturedStdout();
  // "%p" of the representation: glibc prints a full-width pointer in 0x form.
  EXPECT_EQ(out.rfind("label 0x", 0), 0u) << out;
  EXPECT_NE(out.find(":0 7 0 \n"), std::string::npos) << out;
}

TEST(VectorCOW, ZeroedVectorHasStorage) {
  const CVectorCOW v(3, true);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(v[i], 0.0);
  EXPECT_NE(v(0), nullptr);
}

TEST(VectorCOW, CopiesShareUntilWritten) {
  CVectorCOW b(3, true);
  b[0] = 1;
  CVectorCOW a(3);
  a = b;
  EXPECT_EQ(a(0), b(0)) << "an owned representation is shared";
  a[0] = 5;
  EXPECT_NE(a(0), b(0)) << "a write takes a private copy";
  EXPECT_EQ(a[0], 5.0);
  EXPECT_EQ(b[0], 1.0);

  const CVectorCOW c(b);
  EXPECT_EQ(c(0), b(0));
  b = b;  // self-assignment leaves it unchanged
  EXPECT_EQ(b.get(0), 1.0);
  EXPECT_EQ(c(0), b(0));
}

TEST(VectorCOW, ExternalStorageIsWrittenInPlaceAndCopiedPrivately) {
  double buffer[3] = {1, 2, 3};
  {
    CVectorCOW v(2);
    v.setExternal(buffer, 3);
    v[1] = 20;
    EXPECT_EQ(buffer[1], 20.0);

    const CVectorCOW copy(v);
    EXPECT_NE(copy(0), v(0));
    buffer[0] = 100;  // later writes through the memory do not show in the copy
    EXPECT_EQ(copy[0], 1.0);
    EXPECT_EQ(copy[1], 20.0);

    CVectorCOW wrapped(buffer, 3);
    wrapped[2] = 30;
  }
  // Destroying the vectors left the memory alone (ASan would flag a free of stack memory).
  EXPECT_EQ(buffer[2], 30.0);
}

TEST(VectorCOW, CopyOfEmptyIsEmptyOfSameSize) {
  const CVectorCOW empty(4);
  const CVectorCOW copy(empty);
  EXPECT_EQ(copy(0), nullptr);
  EXPECT_EQ(copy.getSize(), 4);
}
