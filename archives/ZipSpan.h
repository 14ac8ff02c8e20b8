// Multi-volume ZIP sets (APPNOTE.TXT 8.5): one archive cut into volumes, one a removable
// medium, each under the archive's own name; copied into one folder, all but the last are
// named "name.z01", "name.z02", ... beside the last, "name.zip" (the split form other tools
// read).
//
// A set is made from a complete single-file archive: the first volume starts with the
// spanning signature, the bytes follow volume after volume, and the central directory's
// headers and the end record say on which volume (counted from 0) each local header and the
// directory start, with offsets inside that volume. Local headers, directory headers and the
// end record are never cut; entry data is, so every volume but the last is full up to at most
// one header's length.
//
// Reading joins the volumes back into one plain archive: the bytes in order (the signature
// dropped), the directory's offsets made absolute.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace orv::archives {

struct ZipCommandRecord;

// Where the volumes of a set go, one after the other.
class SpanVolumeWriter {
public:
    virtual ~SpanVolumeWriter() = default;
    // Makes volume `number` (1 for the first) ready and gives the bytes it may hold (> 0).
    // Returns a ZipResult: kZipOk, kZipAppCancelled when the user stopped, or an error.
    virtual int Begin(uint32_t number, uint64_t& room) = 0;
    virtual int Write(const uint8_t* data, size_t size) = 0;
    // The volume is complete; `last` when it holds the end of the archive.
    virtual int Finish(bool last) = 0;
};

// Copies the complete archive `whole` into volumes: as it is when it fits into the first, else
// as a spanned set. Returns a ZipResult; `detail` says why it failed.
int WriteSpannedSet(const std::filesystem::path& whole, SpanVolumeWriter& out, std::string& detail);

// The number of volumes of the set that `lastVolume` ends (its end record's volume + 1); 1 for a
// plain archive; 0 when the file has no ZIP end record.
uint32_t SpannedVolumeCount(const std::filesystem::path& lastVolume);

// The names of the volumes of a split set side by side, the last being `lastVolume`: "name.z01",
// "name.z02", ... ("name.Z01" where those exist instead, as copied from some media).
std::vector<std::filesystem::path> SplitVolumeNames(const std::filesystem::path& lastVolume, uint32_t count);

// Joins the volumes, in order, into one plain archive written atomically at `joined`. False
// with the reason when they do not make one set.
bool JoinSpannedSet(const std::vector<std::filesystem::path>& volumes, const std::filesystem::path& joined,
                    std::string& detail);

// Copies the set whose last volume is `lastVolume` (in the drive now) off the removable medium
// into `folder` under the split names, the user changing disks: `insert(disk, count)` asks for
// disk `disk` (1 for the first) of `count` and answers false to stop. Each disk is known by its
// medium, wherever it is mounted; one already read is not taken again, and a disk that is not
// the one asked for is asked for again: an end volume, a first volume asked for as another or
// another as the first, or a volume on which an entry or the directory that the set's
// directory places there is not found. (A disk holding nothing but the middle of one entry's
// data cannot be told from another such disk of the set; the entry's checksum tells when it is
// read.) Returns the copied last volume; empty when the file ends no set, when stopped, or
// when a copy failed (`detail` says why).
std::filesystem::path CopyVolumesFromMedia(const std::filesystem::path& lastVolume, const std::filesystem::path& folder,
                                           const std::function<bool(uint32_t disk, uint32_t count)>& insert,
                                           std::string& detail);

// The multi-volume run of dzipS (record field multiVolume: 0x8000 keep the files on each
// medium, 0x8700 delete them, 0x8001 format the medium): the archive must lie on a removable
// medium (plat::DriveTypes) that holds none of the items. `makeWhole` packs the items into a
// plain archive (the record names a private temporary file) that starts as a copy of the
// archive already at the record's path unless the record replaces it; when that is the last
// volume of a set, its other disks are asked for and read first. The volumes are then written
// over the media from the first disk on, the user asked through the record's message callback
// for each next disk (kZipMsgInsertDiskOf), which is taken wherever its medium is mounted (the
// archive's path carried over below its root), never one of the set already written nor one
// holding the items. Each volume is written atomically: a cancelled or failed run leaves no
// end volume, so nothing of it reads as a complete archive.
int WriteMultiVolumeZip(ZipCommandRecord& record, const std::function<int(ZipCommandRecord&)>& makeWhole);

}  // namespace orv::archives
