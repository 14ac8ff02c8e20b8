// The editor program's dialog resources (compiled in from its XRC files).
#pragma once

namespace orv::textavo {

// Loads the resource files once: the New dialog, the Font page and the element code dialogs.
void InitTextavoResources();

}  // namespace orv::textavo
