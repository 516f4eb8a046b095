// fontconfig 2.14 loses a few hundred bytes while it parses its XML
// configuration (FcInitLoadConfigAndFonts), once per process; nothing of ours
// holds or could free them. Tell LeakSanitizer so the tests that draw text
// (watermarks, the scene generator) stay checked for leaks of our own. A
// test program that needs it compiles this file in (a static library would
// leave the symbol out).
extern "C" const char* __lsan_default_suppressions();
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
