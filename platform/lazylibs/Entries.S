// The entries of the functions listed in Functions.def (see LazyLibraries.h), for x86-64 System V.
//
// Each entry jumps through its slot. A slot starts at the entry's bind path, which calls the
// shared trampoline (it keeps every argument register, binds all slots and returns) and then
// jumps through the slot again, now holding the library's function. Arguments, the variadic
// register count in %al and the stack reach the function untouched.

        .section .note.GNU-stack,"",@progbits

        .text
        .p2align 4
        .type korvelin_lazylibs_trampoline, @function
korvelin_lazylibs_trampoline:
        push %rbp
        mov %rsp, %rbp
        and $-16, %rsp
        sub $192, %rsp
        mov %rdi, 0(%rsp)
        mov %rsi, 8(%rsp)
        mov %rdx, 16(%rsp)
        mov %rcx, 24(%rsp)
        mov %r8, 32(%rsp)
        mov %r9, 40(%rsp)
        mov %rax, 48(%rsp)
        mov %r10, 56(%rsp)
        movdqa %xmm0, 64(%rsp)
        movdqa %xmm1, 80(%rsp)
        movdqa %xmm2, 96(%rsp)
        movdqa %xmm3, 112(%rsp)
        movdqa %xmm4, 128(%rsp)
        movdqa %xmm5, 144(%rsp)
        movdqa %xmm6, 160(%rsp)
        movdqa %xmm7, 176(%rsp)
        call korvelin_lazylibs_bind@PLT
        mov 0(%rsp), %rdi
        mov 8(%rsp), %rsi
        mov 16(%rsp), %rdx
        mov 24(%rsp), %rcx
        mov 32(%rsp), %r8
        mov 40(%rsp), %r9
        mov 48(%rsp), %rax
        mov 56(%rsp), %r10
        movdqa 64(%rsp), %xmm0
        movdqa 80(%rsp), %xmm1
        movdqa 96(%rsp), %xmm2
        movdqa 112(%rsp), %xmm3
        movdqa 128(%rsp), %xmm4
        movdqa 144(%rsp), %xmm5
        movdqa 160(%rsp), %xmm6
        movdqa 176(%rsp), %xmm7
        mov %rbp, %rsp
        pop %rbp
        ret
        .size korvelin_lazylibs_trampoline, .-korvelin_lazylibs_trampoline

// The table the binder walks: {name, slot} per function, between the two labels.
        .section .data.rel.ro.korvelin_lazylibs,"aw"
        .p2align 3
        .globl korvelin_lazylibs_entries_begin
        .hidden korvelin_lazylibs_entries_begin
korvelin_lazylibs_entries_begin:

        .macro lazy_function name
        .text
        .p2align 4
        .globl \name
        .type \name, @function
\name:
        jmp *.Lslot_\name(%rip)
.Lbind_\name:
        call korvelin_lazylibs_trampoline
        jmp *.Lslot_\name(%rip)
        .size \name, .-\name

        .data
        .p2align 3
.Lslot_\name:
        .quad .Lbind_\name

        .section .rodata.str1.1,"aMS",@progbits,1
.Lname_\name:
        .asciz "\name"

        .section .data.rel.ro.korvelin_lazylibs,"aw"
        .quad .Lname_\name
        .quad .Lslot_\name
        .endm

#define LAZY_FUNCTION(name) lazy_function name
#include "Functions.def"

        .section .data.rel.ro.korvelin_lazylibs,"aw"
        .globl korvelin_lazylibs_entries_end
        .hidden korvelin_lazylibs_entries_end
korvelin_lazylibs_entries_end:
