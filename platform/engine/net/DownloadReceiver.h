#pragma once
// A streaming receiver: takes a response's data block by block instead of keeping the body.
//
// Threading and ordering: every call comes on the main thread, in this order: the content length
// (only when the response declares one), each data block in arrival order, then CompleteContent
// once the whole body has arrived (whatever the status; read the request's ResponseCode()). No call
// is made once the owning request was aborted or destroyed, nor after a failed transfer.

#include <cstdint>
#include <span>

namespace Vantor::Engine {

class DownloadReceiver {
  public:
    virtual ~DownloadReceiver() = default;

    virtual void ReceiveContentLength(uint64_t /*length*/) {}
    // Returning false stops the transfer; the request then ends with DataProcessingError.
    virtual bool ReceiveData(std::span<const uint8_t> data) = 0;
    virtual void CompleteContent() {}
};

}  // namespace Vantor::Engine
