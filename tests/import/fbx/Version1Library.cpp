// A reader library whose version export answers 1. The importer must never call its data export:
// a call ends the test program.
#include <cstdlib>

extern "C" {
int ImportFBXVer() { return 1; }
void *ImportFBXData(const char16_t *, int *) { std::abort(); }
void ImportFBXFree(void *) { std::abort(); }
}
