// GIO's and GLib's worker threads (file monitors, the trash, content types) keep buffers for the
// life of the process; a block whose recorded stack ends inside GLib (its code keeps no frame
// pointers, so the stack stops there) is one of theirs, seen when the program ends while such a
// thread still holds it. The media framework's first start (a sound or video row) loads every
// plug-in once to list them; the network transport library of one of them keeps a block it never
// frees.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libgio-2.0.so\nleak:libglib-2.0.so\nleak:libgstreamer-1.0.so\nleak:libgobject-2.0.so\n"
           "leak:libsrt-gnutls.so\n";
}
