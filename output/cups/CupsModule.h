// The CUPS side of printing lives in a module of its own (orv_cups.so beside the program), loaded
// the first time a job or a dialog asks for a destination: the client library and the libraries
// it needs (TLS, Kerberos, service discovery) are not loaded at every start of the programs.
#pragma once

namespace orv::output {

class PrintSpooler;

inline constexpr const char kCupsModuleName[] = "orv_cups.so";
inline constexpr const char kCupsEntryName[] = "orv_cups_spooler";
// Raised when the entry's signature or PrintSpooler's interface changes.
inline constexpr int kCupsModuleVersion = 1;

// The module's entry: a new spooler for the destination ("" for CUPS's default, never null),
// owned by the caller; null when `version` is not the module's.
using CupsSpoolerEntry = PrintSpooler* (*)(int version, const char* destination);

}  // namespace orv::output
