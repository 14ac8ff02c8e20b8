// Compiled only by the CoreTargetsCannotSeeWx test, which expects this to fail: core targets
// have no wx include path.
#include <wx/string.h>
#include "common/ResourceText.h"

wxString Probe() { return wxString::FromUTF8(LoadResourceText(1)); }
