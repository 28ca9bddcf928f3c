// Linked into every test program: what LeakSanitizer should not report.

// Fontconfig (started by Pango for the GDI and GDI+ layers) keeps its caches until the process ends.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
extern "C" const char* __lsan_default_options() { return "print_suppressions=0"; }
