// The element code dialogs of the HTML windows: fields on the left, the markup as it is built
// in the code box below, "Add Code" to insert it.
#pragma once

#include <optional>
#include <string>

#include "editorapp/core/ElementCode.h"
#include "editorapp/core/HtmlCommands.h"

class wxWindow;
namespace plat {
class Profile;
}

namespace orv::textavo {

// Runs the dialog modally; the code text after "Add Code", nullopt after Cancel.
std::optional<std::string> RunElementDialog(wxWindow* parent, ElementDialog kind, const CodeContext& ctx,
                                            plat::Profile& profile);

}  // namespace orv::textavo
