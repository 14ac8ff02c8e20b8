// The program's services behind the viewers' file commands: Send via E-mail through the frame's
// mail program, Update ZIP into the archive an entry was opened from, Publish into the FTP folder
// a download came from. Each reports its outcome to the user.
#pragma once

#include <functional>

#include "app/core/DocumentServices.h"

namespace orv::app {

class CMainFrame;

// `frame` gives the main frame (null while there is none).
DocumentServices MakeViewerDocumentServices(std::function<CMainFrame*()> frame);

}  // namespace orv::app
