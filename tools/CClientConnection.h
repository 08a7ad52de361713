// The client side of the kernel's wire protocol: one TCP connection with lines, SizedBlocks and
// raw records, every wait bounded. Shared by the command-line job client and the tests.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

struct ClientParameter {
  std::string name;
  double value = 0, lowerLimit = 0, upperLimit = 0, deviation = 0;
  bool flagged = false;
  unsigned char fill[7] = {};  // as received; the kernel sends zeros
};

class CClientConnection {
public:
  // A kernel whose listen queue is full (a burst of connects, or every request handler busy)
  // drops the SYNs it cannot queue, and the client resends them after 1, 3, 7 and 15 s, so a
  // connect may take that long without being lost. The bound covers four resends.
  static constexpr int kConnectTimeoutMs = 20000;
  static constexpr int kDefaultTimeoutMs = 30000;

  CClientConnection() = default;
  ~CClientConnection();
  CClientConnection(const CClientConnection&) = delete;
  CClientConnection& operator=(const CClientConnection&) = delete;

  // Connects to host (a name or dotted address) and port; false when not connected in time.
  bool connect(const std::string& host, unsigned short port, int timeoutMs = kConnectTimeoutMs);
  bool isConnected() const { return fd != -1; }
  void close();
  // No more sends; the kernel sees the end of the request.
  void shutdownWrite();
  // The limit of every later wait for data.
  void setTimeoutMs(int ms) { timeoutMs = ms; }

  // The request's opening: the code byte followed directly by the user line, then the password.
  bool sendRequest(char code, const std::string& user, const std::string& password);
  // The text and CR LF.
  bool writeLine(const std::string& text);
  bool writeRaw(const void* data, std::size_t n);
  // A SizedBlock: the decimal count line and the bytes.
  bool writeBlock(const std::string& bytes);

  // One line without its CR LF or LF; none when the kernel closed or the wait timed out.
  std::optional<std::string> readLine();
  std::optional<std::string> readExact(std::size_t n);
  // A SizedBlock; none when the count line is not a number or the bytes do not come.
  std::optional<std::string> readBlock();
  // Lines until (and without) the line end; none when a line did not come.
  std::optional<std::vector<std::string>> readLinesUntil(const std::string& end);
  // The parameter list of a ParameterBlock (after "<PARAMS>", before "</PARAMS>").
  std::optional<std::vector<ClientParameter>> readParameterList();
  // A ParameterBlock with its two tags.
  std::optional<std::vector<ClientParameter>> readParameterBlock();
  // A DataSnapshot after "OK": the doubles that follow the int32 byte count.
  std::optional<std::vector<double>> readDataSnapshot();
  // Everything until the kernel closes; none when it did not close in time.
  std::optional<std::string> readUntilClosed();
  // True when the kernel closed its end within the current time limit and sent nothing more.
  bool closedByPeer();

  // Decodes one 40-byte ParameterRecord (little-endian).
  static ClientParameter decodeRecord(const unsigned char* bytes);

private:
  bool fill(std::size_t needed);  // buffer at least needed bytes

  int fd = -1;
  int timeoutMs = kDefaultTimeoutMs;
  std::string buffer;
  bool peerClosed = false;
};
