// The Burn wizard's settings: one set of values shared by its three pages, read from and written
// to the profile's "Burn" and "CD" sections.
#pragma once

#include <string>
#include <vector>

namespace plat {
class Profile;
}

namespace orv::output {

// Indexes of the speed list.
enum BurnSpeed { kSpeedHigh = 0, kSpeedMedium = 1, kSpeedSlow = 2 };

struct BurnSettings {
    std::string name;              // the disc name: becomes the volume label
    std::string discFolder = "/";  // the disc folder that receives the selection (the root)
    int drive = 0;                 // position among the writers of the drive list
    int udf = 0;                   // a UDF bridge disc (UDF beside ISO 9660)
    int verify = 0;                // verify after a successful write
    int speed = kSpeedSlow;        // BurnSpeed
    int eject = 0;                 // kept only
    int finalize = 0;              // close the disc after writing
    int importAll = 1;             // take the previous session's files along when appending
};

// The Welcome page's value (section "Burn", key "Name").
void ReadBurnName(const plat::Profile& profile, BurnSettings& s);
void WriteBurnName(plat::Profile& profile, const BurnSettings& s);
// The Options page's seven values; the disc folder is set to the root.
void ReadBurnOptions(const plat::Profile& profile, BurnSettings& s);
// Writes "Burn"/"Eject", "Burn"/"Finalize", "CD"/"Drive", "CD"/"Speed", "CD"/"UDF", "CD"/"Verify"
// and "Burn"/"Import All", in that order.
void WriteBurnOptions(plat::Profile& profile, const BurnSettings& s);

// Extra drive addresses the kit offers beside the drives it finds ("CD"/"Drive Addresses", a list
// such as "stdio:/path/disc.iso"): images on disk stand in for a disc.
std::vector<std::string> ReadExtraDriveAddresses(const plat::Profile& profile);

}  // namespace orv::output
