// The programs draw nothing through OpenGL. On an X11 display the toolkit's display set-up still
// loads the whole GL driver stack (the GLX library, the Mesa driver and its shader compiler) only
// to rank the screen's visuals: about a third of a cold start, and more the more libraries the
// program has loaded, since every one of the driver's symbols is looked up through them all.
#pragma once

namespace orv::gui {

// Call first thing in main, while the program has one thread, before the toolkit starts
// (wxEntry). On X11 the toolkit's GL support is turned off for this process: the toolkit reads
// its settings from `argc`/`argv` now (consuming its own options, such as --display, as its start
// would), with GDK_GL=disable in the environment for that moment only, so the programs this one
// starts never inherit it. A GDK_GL the user set is left as it is, and so is a Wayland session,
// whose toolkit loads GL only when a window asks for it. The HTML view's web engine then draws
// its pages without the graphics processor (it says so once on stderr when it starts).
void SkipGlAtToolkitStart(int& argc, char**& argv);

// Whether the toolkit will connect to an X11 display (GDK_BACKEND, WAYLAND_DISPLAY and the
// default Wayland socket in XDG_RUNTIME_DIR, as the toolkit chooses).
bool ToolkitWillUseX11();

}  // namespace orv::gui
