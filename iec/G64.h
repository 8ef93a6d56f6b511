#pragma once

// The .g64 extension is recognised so that such a file is refused with a clear message; the
// format itself is not read.
class G64 {
public:
    virtual ~G64() = default;
};
