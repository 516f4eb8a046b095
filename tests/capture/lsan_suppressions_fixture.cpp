// fontconfig 2.14 loses a few hundred bytes while it parses its XML
// configuration (FcInitLoadConfigAndFonts), once per process; nothing of ours
// holds or could free them. Tell LeakSanitizer so the watermark tests stay
// checked for leaks of our own.
extern "C" const char* __lsan_default_suppressions();
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
