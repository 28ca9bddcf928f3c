#include "d3d8/DriverBoundary.h"

#include <cxxabi.h>

#include <cstdio>
#include <cstdlib>
#include <typeinfo>

namespace korvelin::d3d {

void EndAfterDriverException(const char* work) noexcept
{
    // The name is made without the program's `new`: the demangler's buffer comes from malloc, and
    // the mangled name stands in where even that is refused.
    const std::type_info* type = abi::__cxa_current_exception_type();
    const char* mangled = type ? type->name() : nullptr;
    int status = -1;
    char* demangled = mangled ? abi::__cxa_demangle(mangled, nullptr, nullptr, &status) : nullptr;
    const char* name = status == 0 && demangled ? demangled : mangled ? mangled : "an unknown exception";
    std::fprintf(stderr, "d3d8: the OpenGL driver threw %s while %s\n", name, work);
    std::fflush(stderr);
    // The driver's locks are held: exit handlers that reach for them would wait for ever.
    std::_Exit(EXIT_FAILURE);
}

}  // namespace korvelin::d3d
