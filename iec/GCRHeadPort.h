#pragma once

#include <cstdint>

// The disk controller's side of the read/write head: where the spinning GCR surface delivers the
// bytes passing under the head and signals byte-ready, and where it takes the byte to write.
class GCRHeadPort {
public:
    virtual ~GCRHeadPort() = default;
    // A byte passed under the head in read mode: a sync byte sets SYNC, any other is latched and
    // signalled as ready.
    virtual void diskByteArrived(uint8_t value, bool isSync) = 0;
    // A byte period passed in write mode.
    virtual void signalWriteReady() = 0;
    virtual void clearByteReady() = 0;
    // The byte the controller drives towards the head while writing.
    virtual uint8_t writeData() const = 0;
};
