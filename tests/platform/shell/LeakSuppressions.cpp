// Type descriptions make GIO load the shared MIME database into caches it keeps for the life of
// the process; the leak checker of the sanitizer build is told that those blocks are not ours.
extern "C" const char* __lsan_default_suppressions() { return "leak:libgio-2.0.so\n"; }
