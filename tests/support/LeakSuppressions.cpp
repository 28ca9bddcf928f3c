// Linked into every test program: what LeakSanitizer should not report, and how it looks.

// Fontconfig (started by Pango for the GDI and GDI+ layers) keeps its caches until the process ends.
// openjpeg's tag tree whose nodes it could not allocate (32 bytes) stays behind when a decoding that
// ran short of memory is left at the library's message (projectfile/Jpeg2000.cpp), as the tests of
// the library's own allocations do hundreds of times; its frames are not named, so the library's
// leaks are left out by its file name. What the dynamic loader allocates for itself LeakSanitizer
// knows by its caller, which the test programs that define malloc (FailingLibraryMalloc.cpp) hide:
// the loader is named here.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\nleak:libopenjp2.so\nleak:ld-linux-x86-64.so\n";
}

// intercept_tls_get_addr=0: the sanitizer runtime records the thread-local block of a library
// loaded at run time (libLLVM's 24 bytes, under OpenGL's software renderer) and takes one that
// lands 16 bytes into a memory page for a block with a header of an old C library, whose two words
// before it (the allocator's own chunk header) it reads as the block's place and size. The leak
// check at exit then scans that made-up range and its tracer dies of a segmentation fault ("Tracer
// caught signal 11"), about once in 256 runs of a program that draws. Every other such block is
// recorded with size 0 and never scanned, so without the interception the check loses nothing.
extern "C" const char* __lsan_default_options() { return "print_suppressions=0:intercept_tls_get_addr=0"; }
