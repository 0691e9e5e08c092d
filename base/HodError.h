#pragma once

#include <cstdint>
#include <exception>
#include <new>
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

// Runs `body`; any failure comes out as a HodError (running out of memory,
// another exception of the library), so one handler reports them all.
template <typename Body>
void AsHodError(Body&& body) {
    try {
        body();
    } catch (const std::bad_alloc&) {
        throw HodError("out of memory", -1);
    } catch (const HodError&) {
        throw;
    } catch (const std::exception& e) {
        throw HodError(e.what(), -1);
    }
}

}  // namespace tessary
