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

}  // extern "C"

#endif
