#pragma once

#include <cstdint>

// The disk controller's side of the read/write head: where the spinning GCR surface delivers the
// bytes passing under the head and signals byte-ready, and where it takes the byte to write.
class GCRHeadPort {
public:
    virtual ~GCRHeadPort() = default;
    // The eighth bit of a byte passed under the head in read mode: the byte is latched and signalled
    // as ready.
    virtual void diskByteArrived(uint8_t value) = 0;
    // A sync came under the head (ten 1 bits in a row) or ended (its first 0 bit): SYNC follows.
    virtual void syncChanged(bool found) = 0;
    // The eighth bit of a byte was written: the controller takes the next one from port A.
    virtual void signalWriteReady() = 0;
    virtual void clearByteReady() = 0;
    // The byte the controller drives towards the head while writing.
    virtual uint8_t writeData() const = 0;
};
