// The boundary between the layer and the OpenGL driver's code.
//
// The driver may throw where its own memory runs out (its shader compiler and the code it loads
// allocate with a throwing `new`). Such an exception unwinds through frames built without
// clean-ups: the driver's locks stay held (the dynamic loader's too, inside its loading) and its
// state is half changed, so nothing may go on after it, and nothing of the layer may take it for
// its own. Work that calls into the driver runs behind this boundary: what the driver throws ends
// the process at once, with a line naming the exception and the work. The layer's own allocations
// are answered where they are made and never reach it.
#pragma once

#include <utility>

namespace korvelin::d3d {

// Writes "d3d8: the OpenGL driver threw <exception> while <work>" and ends the process without
// running exit handlers. Called from a handler of the exception.
[[noreturn]] void EndAfterDriverException(const char* work) noexcept;

template <class Work>
decltype(auto) BehindDriverBoundary(const char* work, Work&& run) noexcept
{
    try {
        return std::forward<Work>(run)();
    } catch (...) {
        EndAfterDriverException(work);
    }
}

}  // namespace korvelin::d3d
