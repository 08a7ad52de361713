// Connections whose reply is out, given back by request handler threads to the accept thread,
// which waits in its poll set for each client to close: a handler then ends at once instead of
// waiting for a client with its request slot held.
#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include "server/CSocket.h"

class CClosingHandBack {
public:
  // An accept loop takes connections from now on; wake is called on the giving thread after
  // each one is given.
  void open(void (*wake)());
  // The accept loop takes no more; what was given and not yet taken is closed.
  void close();

  // Takes socket while an accept loop takes connections (true); otherwise leaves it with the
  // caller, who waits for the client's close itself (false).
  bool give(std::unique_ptr<CSocket>& socket);
  // Every connection given since the last call, in the order given.
  std::vector<std::unique_ptr<CSocket>> takeAll();

private:
  std::mutex mutex;
  void (*wakeLoop)() = nullptr;  // null while no accept loop takes connections
  std::vector<std::unique_ptr<CSocket>> given;
};

// The process-wide hand-back of the accept loop.
CClosingHandBack& closingHandBack();
