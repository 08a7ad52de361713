// What the minimiser needs from its session: the report sender, the parameter block and the
// message queue.
#pragma once

#include <memory>

#include "VarnExport.h"

// A request for a running minimiser. Only stops are posted today.
struct SessionMessage {
  static constexpr int kStop = '1';
  int type = kStop;
  char* replyArea = nullptr;  // unused by a stop
  int replySize = 0;
  int objectIndex = 0;
  int argument = 0;
  class CSemaphore* reply = nullptr;  // released once when the message has been handled
};

class IMinimiserHost {
public:
  virtual ~IMinimiserHost();
  // One report text, formatted like printf; nothing is sent while there is no client.
  virtual int sendText(const char* format, ...) VARN_PRINTF(2, 3) = 0;
  virtual void sendParameters() = 0;
  virtual std::unique_ptr<SessionMessage> popMessage() = 0;
  // Releases the reply semaphore of a handled message.
  virtual void answerMessage(SessionMessage& message) = 0;
};
