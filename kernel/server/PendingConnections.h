// Accepted connections the accept thread holds until a request handler can take them: those
// whose opening is still arriving, those ready but waiting for a free handler, and silent ones
// whose time ran out or answered ones given back by their handler, waiting for their client to
// close. One poll set serves them all.
#pragma once

#include <poll.h>

#include <chrono>
#include <cstddef>
#include <deque>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "server/CSocket.h"

class CPendingConnections {
public:
  using Clock = std::chrono::steady_clock;

  // A connection for a request handler; its unread bytes hold the opening read so far.
  struct Opened {
    std::unique_ptr<CSocket> socket;
    bool expired = false;  // its time ran out before the opening was complete
  };

  // timeoutMs: the time an opening has from the accept; closeWaitMs: how long a connection
  // that is done (silent past its time, or answered) waits for its client to close.
  CPendingConnections(std::size_t limit, int timeoutMs, int closeWaitMs);

  // Below the bound, or one held connection can be given up for a new one.
  bool canTake() const;
  // Holds an accepted connection; at the bound the oldest one not yet opened is closed first.
  void add(std::unique_ptr<CSocket> socket, bool loopbackPeer, Clock::time_point now);
  // Holds a connection whose reply is out: no more sends, and what the client still sends is
  // discarded until it closes or the close wait passes. At the bound as add().
  void addClosing(std::unique_ptr<CSocket> socket, Clock::time_point now);
  // Closes the oldest connection not yet opened; false when there is none.
  bool closeOldest();

  // Appends one entry per connection read from, in the order serve() takes them back.
  void pollEntries(std::vector<pollfd>& fds) const;
  // Reads what the poll reported (the entries of pollEntries with their revents), then applies
  // the deadlines passed at now.
  void serve(const pollfd* fds, std::size_t count, Clock::time_point now);
  // Milliseconds until the next deadline (rounded up), or -1 when nothing waits for one.
  int msUntilNextDeadline(Clock::time_point now) const;

  bool hasOpened() const { return !opened.empty(); }
  // The connection opened first; only when hasOpened().
  Opened takeOpened();
  std::size_t size() const { return reading.size() + opened.size(); }

private:
  struct Entry {
    std::unique_ptr<CSocket> socket;
    std::string opening;  // the bytes read so far
    bool loopbackPeer = false;
    bool closing = false;  // silent past its time, or answered: waiting for the client to close
    Clock::time_point deadline;
  };
  enum class Outcome { waiting, opened, closed };

  bool makeRoom();
  Outcome readOpening(Entry& entry);
  static Outcome drain(Entry& entry);
  Outcome expire(Entry& entry, Clock::time_point now);
  void startClosing(Entry& entry, Clock::time_point now);
  void open(Entry& entry, bool expired);

  const std::size_t limit;
  const Clock::duration timeout;
  const Clock::duration closeWait;
  std::list<Entry> reading;   // in the order they were accepted
  std::deque<Opened> opened;  // in the order they were opened
  bool atLimit = false;       // the bound was reached and not yet left
};
