/*
 * Carries the wizard's values between BurnSettings and the profile, with the name apart from the
 * options so that each can be saved without the other. A missing key yields the same default as
 * the struct's own initializer.
 */
#include "output/BurnSettings.h"

#include "platform/profile/Profile.h"

namespace orv::output {

namespace {
constexpr const char* kBurn = "Burn";
constexpr const char* kCd = "CD";
}  // namespace

void ReadBurnName(const plat::Profile& profile, BurnSettings& s) { s.name = profile.GetString(kBurn, "Name", ""); }

void WriteBurnName(plat::Profile& profile, const BurnSettings& s) { profile.WriteString(kBurn, "Name", s.name); }

// Numbers are taken as stored, without a range check; a drive position beyond the writers is
// settled later by ChooseKitDrive.
void ReadBurnOptions(const plat::Profile& profile, BurnSettings& s) {
    s.drive = profile.GetInt(kCd, "Drive", 0);
    s.udf = profile.GetInt(kCd, "UDF", 0);
    s.verify = profile.GetInt(kCd, "Verify", 0);
    s.speed = profile.GetInt(kCd, "Speed", kSpeedSlow);
    s.eject = profile.GetInt(kBurn, "Eject", 0);
    s.finalize = profile.GetInt(kBurn, "Finalize", 0);
    s.importAll = profile.GetInt(kBurn, "Import All", 1);
    // The folder has no key in the profile, so each read puts it back to the root.
    s.discFolder.assign(1, '/');  // (a literal here trips a false -Wrestrict of GCC 12)
}

void WriteBurnOptions(plat::Profile& profile, const BurnSettings& s) {
    profile.WriteInt(kBurn, "Eject", s.eject);
    profile.WriteInt(kBurn, "Finalize", s.finalize);
    profile.WriteInt(kCd, "Drive", s.drive);
    profile.WriteInt(kCd, "Speed", s.speed);
    profile.WriteInt(kCd, "UDF", s.udf);
    profile.WriteInt(kCd, "Verify", s.verify);
    profile.WriteInt(kBurn, "Import All", s.importAll);
}

// A missing list comes back as an empty one, so callers need not tell the two apart.
std::vector<std::string> ReadExtraDriveAddresses(const plat::Profile& profile) {
    return profile.GetStringList(kCd, "Drive Addresses").value_or(std::vector<std::string>{});
}

}  // namespace orv::output
