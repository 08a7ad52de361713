// Publishing and reading the owner view across module boundaries.
#include "OwnerView.h"

#include "IFunction.h"
#include "IParser.h"
#include "RequestTag.h"

#include <cstring>
#include <memory>

namespace varn {

bool isOwnerViewRequest(const void* request) { return hasRequestTag(request, OwnerViewRequest{}.tag); }

void replyOwnerView(const IOwnerView* view, void*& reply, int& length) {
  auto block = std::make_unique<char[]>(sizeof view);
  std::memcpy(block.get(), &view, sizeof view);
  length = static_cast<int>(sizeof view);
  reply = block.release();  // the asker delete[]s it
}

const IOwnerView* ownerViewOf(IFunctionF* owner) {
  if (owner == nullptr) return nullptr;
  OwnerViewRequest request;
  void* reply = nullptr;
  int length = 0;
  owner->handleReq(&request, reply, length);
  std::unique_ptr<char[]> block{static_cast<char*>(reply)};
  const IOwnerView* view = nullptr;
  if (block && length == static_cast<int>(sizeof view)) std::memcpy(&view, block.get(), sizeof view);
  return view;
}

const IOwnerView* currentModelView(IParser* parser) {
  if (parser == nullptr) return nullptr;
  IFunction* model = parser->getCurrentModel();
  // Only a bindable model (call type 0) is an IFunctionF; the downcast needs no run-time type data.
  if (model == nullptr || model->getCallType() != CallF) return nullptr;
  return ownerViewOf(static_cast<IFunctionF*>(model));
}

}  // namespace varn
