// Script-given output names: only plain names, mapped into the session's out folder.
#include "OutputNames.h"

#include "../support/ArgumentStackParser.h"

#include <gtest/gtest.h>

#include <string>

using namespace varn;

TEST(OutputNames, PlainNames) {
  struct Row {
    const char* name;
    bool plain;
  };
  const Row rows[] = {
      {"bg.dat", true},   {"size_cos", true}, {"a.b.c", true},     {"", false},
      {"..", false},      {"../x", false},    {"a..b", false},     {"/etc/passwd", false},
      {"sub/x", false},   {"c:\\x", false},   {"x\\y", false},     {"tab\there", false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(isPlainFileName(r.name), r.plain);
  }
  EXPECT_FALSE(isPlainFileName(nullptr));
  // A name must leave room for the atomic writer's temporary suffix within the 255 bytes of a
  // file name, and may not take that suffix's form.
  EXPECT_TRUE(isPlainFileName(std::string(239, 'n').c_str()));
  EXPECT_FALSE(isPlainFileName(std::string(240, 'n').c_str()));
  EXPECT_FALSE(isPlainFileName(std::string(300, 'n').c_str()));
  EXPECT_FALSE(isPlainFileName("d.txt.varn-tmp-Q7xk2P"));
}

TEST(OutputNames, MappedThroughTheInterpreter) {
  test::ArgumentStackParser parser;
  parser.outFolder = "/srv/sessions/u/s1/out";
  EXPECT_EQ(mapOutputName(&parser, "bg").value(), "/srv/sessions/u/s1/out/bg");
  EXPECT_FALSE(mapOutputName(&parser, "../bg").has_value());
  EXPECT_EQ(outputFolder(&parser), "/srv/sessions/u/s1/out");
  EXPECT_EQ(joinOutputPath(outputFolder(&parser), "A_0.dat"), "/srv/sessions/u/s1/out/A_0.dat");
  EXPECT_EQ(joinOutputPath("", "A_0.dat"), "A_0.dat");
}
