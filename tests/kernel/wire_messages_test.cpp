// Bytes of the ParameterRecord, the DataSnapshot, the SessionBlock and the progress texts.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <string>

#include "server/CSocket.h"
#include "server/ParameterBlock.h"
#include "server/ProgressBlock.h"
#include "server/RequestMessages.h"
#include "server/SessionBlock.h"

namespace {

// Used as the upper limit, and negated as the lower limit, in every record these tests build.
constexpr double kUnsetLimit = 3.4028234663852886e38;

// Runs send on the kernel's end of a socket pair and returns the bytes the peer received.
template <typename Send>
std::string wireOf(Send send) {
  int fds[2];
  // Both ends are stream sockets in this one process, so the peer reads the bytes in the order
  // they were sent and no network is needed.
  EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
  {
    // The inner scope ends kernel before reading starts: the loop below stops only at end of
    // stream, which the peer sees once fds[0] is closed, and nothing else in this function closes
    // fds[0].
    CSocket kernel(fds[0]);
    // All sending finishes before any reading starts, so a message must fit in the socket pair's
    // buffer; the messages in these tests are at most a few dozen bytes.
    EXPECT_TRUE(send(kernel));
  }
  // Collects the wire as a std::string so that NUL bytes are kept and the comparison shows exactly
  // where bytes differ.
  std::string out;
  char buf[4096];
  ssize_t n;
  while ((n = ::read(fds[1], buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
  ::close(fds[1]);
  return out;
}

// Each int from 0 to 255 becomes one byte; the cast keeps its low eight bits, so 0xF0 stays the
// byte 0xF0 even where char is signed.
std::string bytes(std::initializer_list<int> values) {
  std::string out;
  for (int v : values) out.push_back(static_cast<char>(v));
  return out;
}

TEST(ParameterRecord, IsLittleEndianBinary64WithZeroFill) {
  // IEEE 754 binary64: 1.0 = 0x3FF0000000000000, -2.0 = 0xC000000000000000,
  // 0.5 = 0x3FE0000000000000, 3.4028234663852886e38 (FLT_MAX) = 0x47EFFFFFE0000000.
  ParameterRecord r{1.0, -kUnsetLimit, kUnsetLimit, 0.5, true};
  const auto b = encodeParameterRecord(r);
  const std::string got(reinterpret_cast<const char*>(b.data()), b.size());
  // Five 8-byte little-endian fields in the order of the initializer: the four doubles, then true
  // as the single byte 1 followed by seven zero bytes.
  const std::string expected = bytes({0, 0, 0, 0, 0, 0, 0xF0, 0x3F,
                                      0, 0, 0, 0xE0, 0xFF, 0xFF, 0xEF, 0xC7,
                                      0, 0, 0, 0xE0, 0xFF, 0xFF, 0xEF, 0x47,
                                      0, 0, 0, 0, 0, 0, 0xE0, 0x3F,
                                      1, 0, 0, 0, 0, 0, 0, 0});
  EXPECT_EQ(got, expected);
  // Round trip: decoding the same buffer must give back the value, the upper limit and the flag.
  const ParameterRecord back = decodeParameterRecord(b.data());
  EXPECT_EQ(back.value, 1.0);
  EXPECT_EQ(back.upperLimit, kUnsetLimit);
  EXPECT_TRUE(back.flagged);
}

TEST(ParameterList, CountLineThenNameLinesAndRawRecords) {
  struct Row {
    const char* name;
    std::vector<NamedParameterRecord> params;
    std::string wire;
  };
  // The encoded buffer is a temporary that lives until the end of the full expression, so the
  // string copies its kParameterRecordBytes bytes before it is gone.
  const auto rec = [](double v, bool flag) {
    return std::string(reinterpret_cast<const char*>(
                           encodeParameterRecord({v, -kUnsetLimit, kUnsetLimit, 0, flag}).data()),
                       kParameterRecordBytes);
  };
  // The empty list is the count line alone; the name "b%d" must come out literally, so names are
  // not used as format strings.
  const Row rows[] = {
      {"no parameters", {}, "0\r\n"},
      {"two, name with a percent",
       {{"a", {1.5, -kUnsetLimit, kUnsetLimit, 0, false}},
        {"b%d", {2, -kUnsetLimit, kUnsetLimit, 0, true}}},
       "2\r\na\r\n" + rec(1.5, false) + "b%d\r\n" + rec(2, true)},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(wireOf([&](CSocket& s) { return sendParameterList(s, r.params); }), r.wire);
  }
}

TEST(DataSnapshotBytes, CountThenLittleEndianDoubles) {
  // No fit objects: the int32 8 and the single double 0.
  const double none[] = {0.0};
  // The int32 prefix counts bytes, not doubles: one double gives 8, and the five doubles below
  // give 40.
  EXPECT_EQ(wireOf([&](CSocket& s) { return sendDataSnapshot(s, none, 1); }),
            bytes({8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  // One object of one point: m = 1, n = 1, x = 2, y = 0.5, calc = 1 -> 5 doubles, 40 bytes.
  const double one[] = {1.0, 1.0, 2.0, 0.5, 1.0};
  const std::string wire = wireOf([&](CSocket& s) { return sendDataSnapshot(s, one, 5); });
  ASSERT_EQ(wire.size(), 4u + 40u);
  EXPECT_EQ(wire.substr(0, 4), bytes({40, 0, 0, 0}));
  // The offset skips the 4-byte prefix and the first two doubles (m and n), landing on x.
  EXPECT_EQ(wire.substr(4 + 16, 8), bytes({0, 0, 0, 0, 0, 0, 0, 0x40}));  // 2.0 = 0x4000...
}

TEST(SessionBlockBytes, ResultTextWithNulInASizedBlock) {
  const std::string result = sessionResultText("", "par a 1\n");
  EXPECT_EQ(result, "/+\n+/\n\npar a 1\n");
  // The text is 15 characters (7 for the frame and empty line, 8 for "par a 1\n"); the length line
  // says 16 because it also counts the trailing NUL.
  EXPECT_EQ(wireOf([&](CSocket& s) { return sendSessionResult(s, result); }),
            "16\r\n/+\n+/\n\npar a 1\n" + std::string(1, '\0'));
  // The end of a session is three separate texts: opening tag, status block and closing tag.
  const std::vector<std::string> end{"<SESSION>", "<STATUS>\nEND\n</STATUS>", "</SESSION>"};
  EXPECT_EQ(sessionEndTexts(), end);
}

TEST(ProgressTexts, FormatsAsTheClientParsesThem) {
  using progress::Texts;
  struct Row {
    const char* name;
    Texts got;
    Texts expected;
  };
  // In the expected output these four fields show up in order as TOTITER, WSS, CONVERGED and
  // LAMBDA.
  const progress::Counters c{3, 1.5, 2, 0.001};
  // In order these become WSS, SS, WSQ, RWP, REXP, GOF, DOF, NOBS, NPARAM and NFIT; unlike the
  // counters they are printed without a field width.
  const progress::Statistics st{1.5, 2.25, 10, 0.25, 0.5, 0.5, 4, 5, 2, 1};
  // Each string in a row is one text of the message, so the wrapping tags are texts of their own.
  // Worked number: 1.5 prints as "1.500000", eight characters, so "%15f" adds seven leading
  // spaces.
  const Row rows[] = {
      {"status", progress::statusReport(progress::kStartMin),
       {"<Varn>", "<STATUS>\nSTARTMIN\n</STATUS>", "</Varn>"}},
      {"error in quotes", progress::errorReport("Number of parameters is zero"),
       {"<Varn>", "<ERR>\n\"Number of parameters is zero\"\n</ERR>", "</Varn>"}},
      // "%15f" right-aligns in 15 characters; the step form ends with LF, so an empty line follows.
      {"step report", progress::stepReport(c, st),
       {"<Varn>", "<STATUS>\nENDPUP\n</STATUS>", "</Varn>", "<Varn>",
        "<TOTITER>\n3\n</TOTITER>\n<WSS>\n       1.500000\n</WSS>\n<CONVERGED>\n2\n</CONVERGED>\n"
        "<LAMBDA>\n       0.001000\n</LAMBDA>\n",
        "<WSS>\n1.500000\n</WSS>\n<SS>\n2.250000\n</SS>\n<WSQ>\n10.000000\n</WSQ>",
        "<RWP>\n0.250000\n</RWP>\n<REXP>\n0.500000\n</REXP>", "<GOF>\n0.500000\n</GOF>",
        "<DOF>\n4\n</DOF>\n<NOBS>\n5\n</NOBS>", "<NPARAM>\n2\n</NPARAM>\n<NFIT>\n1\n</NFIT>",
        "</Varn>"}},
      {"end of run without the final LF", progress::endOfRunReport(c, 7),
       {"<Varn>", "<STATUS>\nENDITER\n</STATUS>", "</Varn>", "<Varn>",
        "<TOTITER>\n3\n</TOTITER>\n<WSS>\n       1.500000\n</WSS>\n<CONVERGED>\n2\n</CONVERGED>\n"
        "<LAMBDA>\n       0.001000\n</LAMBDA>",
        "<ITER>\n7\n</ITER>", "</Varn>"}},
      {"rank", progress::rankReport(1, 2),
       {"<Varn>", "<MESG>\nIll conditioned problem\n</MESG>",
        "<MESG>\nRank of var/covar matrix is 1 instead than 2\n</MESG>", "</Varn>"}},
      {"first report is one text", {progress::sessionFirstReport(2.5)},
       {"<Varn>\n<TOTITER>\n-1\n</TOTITER>\n</Varn>\n<Varn>\n<WSS>\n2.500000\n</WSS>\n</Varn>"}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    // Whole vectors are compared, so a missing, extra or reordered text fails the row as well as a
    // wrong character.
    EXPECT_EQ(r.got, r.expected);
  }
}

}  // namespace
