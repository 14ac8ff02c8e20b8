// The facts about the computer the About box lists: the system's name and kernel, the memory and
// swap figures and the free space of each local file system. The readers take the text of the
// kernel's files, so any machine's figures can be checked; the collectors read this machine.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orv::app {

// PRETTY_NAME of an os-release file (quotes and escapes undone), else NAME, else "".
std::string OsPrettyName(std::string_view osRelease);

// The figures of /proc/meminfo, in KB; a field the text lacks stays unset.
struct MemoryFigures {
    std::optional<uint64_t> totalKB, availableKB, swapTotalKB, swapFreeKB;
};
MemoryFigures ParseMemInfo(std::string_view meminfo);

// The mount points of /proc/self/mounts that hold local files: pseudo file systems (proc, tmpfs
// and the like), network shares and FUSE mounts are left out, since a dead server or a hung FUSE
// daemon would block the query. A point mounted twice is listed once, in the order of the text.
std::vector<std::filesystem::path> LocalMountPoints(std::string_view mounts);

// One row of the About list.
struct FactRow {
    enum class Kind { System, Memory, Drive };
    Kind kind = Kind::System;
    std::string name;
    std::string value;
};

// The rows in their order: OS Name, OS Version and OS Build (when known), the four memory rows,
// then one row per drive with its free space, or an empty value where it could not be read.
// `freeKB` gives a mount point's free space in KB (nullopt when unreadable).
struct FactSources {
    std::string osRelease;
    std::string kernelRelease, kernelVersion;
    std::string meminfo;
    std::string mounts;
};
using FreeSpaceQuery = std::function<std::optional<uint64_t>(const std::filesystem::path&)>;
std::vector<FactRow> BuildFactRows(const FactSources& src, const FreeSpaceQuery& freeKB);

// A number of KB as the list shows it: "1,234,567KB".
std::string KilobyteText(uint64_t kb);

// The facts of this machine: /etc/os-release (else /usr/lib/os-release), uname, /proc/meminfo
// and statvfs of each local mount point, all asked at once on workers; a mount that has not
// answered after `limit` keeps an empty value.
std::vector<FactRow> CollectSystemFacts(std::chrono::milliseconds limit = std::chrono::seconds(2));

// The free space available to an unprivileged user under `mountPoint`, in KB; nullopt when the
// query fails or takes longer than `limit`.
std::optional<uint64_t> FreeSpaceKB(const std::filesystem::path& mountPoint, std::chrono::milliseconds limit);

}  // namespace orv::app
