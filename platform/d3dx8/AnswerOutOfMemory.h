// Calls through the Direct3D and D3DX interfaces answer memory that runs short as E_OUTOFMEMORY,
// as those interfaces do; nothing is thrown through them.
#pragma once

#include "win32/kernel/Types.h"

#include <new>
#include <type_traits>

namespace d3dx8 {

// The call's answer (S_OK for a call that answers nothing), or E_OUTOFMEMORY where it threw
// std::bad_alloc. Callers change their object only once everything they need is had.
template <class Call>
HRESULT AnswerOutOfMemory(Call&& call)
{
    try {
        if constexpr (std::is_void_v<std::invoke_result_t<Call&>>) {
            call();
            return S_OK;
        } else {
            return call();
        }
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

}  // namespace d3dx8
