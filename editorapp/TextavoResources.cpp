#include "editorapp/TextavoResources.h"

#include <mutex>

#include <wx/xrc/xmlres.h>

// The functions wxrc writes for the resource files.
void InitTextavoDialogsXmlResource();
void InitElementsXmlResource();

namespace orv::textavo {

void InitTextavoResources() {
    static std::once_flag once;
    std::call_once(once, [] {
        wxXmlResource::Get()->InitAllHandlers();
        InitTextavoDialogsXmlResource();
        InitElementsXmlResource();
    });
}

}  // namespace orv::textavo
