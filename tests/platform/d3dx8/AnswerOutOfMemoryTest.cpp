#include "d3d8/D3D8.h"
#include "d3dx8/AnswerOutOfMemory.h"

#include <gtest/gtest.h>

#include <new>
#include <stdexcept>

namespace {

// A call's own answer passes, one that answers nothing is S_OK, and memory that runs short is
// E_OUTOFMEMORY whichever kind of call threw.
TEST(AnswerOutOfMemory, AnswersTheCallOrRunningShortOfMemory)
{
    int made = 0;
    EXPECT_EQ(D3DERR_INVALIDCALL, d3dx8::AnswerOutOfMemory([] { return D3DERR_INVALIDCALL; }));
    EXPECT_EQ(S_OK, d3dx8::AnswerOutOfMemory([&] { ++made; }));
    EXPECT_EQ(1, made);
    EXPECT_EQ(E_OUTOFMEMORY, d3dx8::AnswerOutOfMemory([]() -> HRESULT { throw std::bad_alloc(); }));
    EXPECT_EQ(E_OUTOFMEMORY, d3dx8::AnswerOutOfMemory([] { throw std::bad_array_new_length(); }));
    // Other failures are not taken for memory.
    EXPECT_THROW(d3dx8::AnswerOutOfMemory([] { throw std::logic_error("no"); }), std::logic_error);
}

}  // namespace
