// Sanitizer defaults of the libFuzzer programs.
//
// The fuzzing build gives everything default visibility, so libraries that
// carry the same object library (the NetWare dialogs, built into both the
// configuration sheets and the setup wizard) both export its classes, and
// AddressSanitizer takes the second copy for a one-definition violation. The
// ordinary builds keep each library's copy hidden inside it.
extern "C" const char* __asan_default_options() { return "detect_odr_violation=0"; }
