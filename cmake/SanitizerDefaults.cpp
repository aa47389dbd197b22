// Default options of the sanitizers, read by their run-time before main().
// Options given in ASAN_OPTIONS, UBSAN_OPTIONS or LSAN_OPTIONS still win.
#ifdef QUORVA_SANITIZED

extern "C" {

// The run-time looks these up by name in the program: kept by the linker
// and visible whatever the visibility the build chose.
#define QV_SANITIZER_HOOK __attribute__((used, visibility("default")))

QV_SANITIZER_HOOK const char* __asan_default_options() {
  return "check_initialization_order=1:strict_init_order=1:detect_leaks=1";
}

QV_SANITIZER_HOOK const char* __ubsan_default_options() { return "print_stacktrace=1:halt_on_error=1"; }

// Quiet about the suppressions below: tests compare the program's standard
// error word for word.
QV_SANITIZER_HOOK const char* __lsan_default_options() { return "print_suppressions=0"; }

// What is left at exit on purpose. A library the program loads stays loaded
// until exit, since Qt's own clean-up runs then (its handle is never freed);
// fontconfig keeps its caches for the whole run. Every other leak fails.
QV_SANITIZER_HOOK const char* __lsan_default_suppressions() {
  return "leak:qv::platform::TDynLib::Open\n"
         "leak:libfontconfig.so\n";
}

}  // extern "C"

#endif
