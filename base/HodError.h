#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace tessary {

// The one error type of a load. A reader throws it; the load driver catches it
// once, closes the files and reports what failed, in which reader, at which
// file offset (0-based). An offset of -1 stands for "where the HOD stream
// stands now" (errors of output files, which do not know the stream).
class HodError : public std::runtime_error {
public:
    HodError(std::string what, int64_t offset)
        : std::runtime_error(std::move(what)), offset_(offset) {}

    int64_t offset() const { return offset_; }

private:
    int64_t offset_;
};

}  // namespace tessary
