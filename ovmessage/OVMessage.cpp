// The OVMessage library's entry points are added by its own subsystem; this keeps the library
// present in the program folder from the start.
#include <wx/wx.h>

extern "C" __attribute__((visibility("default"))) int OVMessageVersion() { return 1; }
