// The store of split messages: the fragments of one message (message/partial) collect in a
// folder of their own, named by the message's id, until the last one arrives; then they are
// joined into one message that stays readable, so that every later walk of any of the files
// finds the same parts, until the set expires.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/fs/UniqueFd.h"

namespace orv::archives::mail {

struct DecoderState;

struct PartialStoreLimits {
    uint64_t maxStoreBytes = uint64_t(1) << 30;  // all sets together; a file counts at least one block
    std::chrono::seconds maxAge = std::chrono::hours(24 * 30);
};

// One set, opened and locked (an exclusive lock on its folder, held until the object goes):
// two walks, of one program or two, never store or join the same set at once.
class PartialSet {
public:
    // None (reported through the state) when the folder cannot be made, opened or locked.
    static std::optional<PartialSet> Open(DecoderState& state, std::string_view messageId);

    PartialSet(PartialSet&&) = default;
    PartialSet& operator=(PartialSet&&) = default;

    // The joined message, when the set was completed earlier.
    bool IsJoined() const;
    std::filesystem::path JoinedPath() const { return folder_ / "FULL"; }
    // The total from an earlier fragment that carried one: 0 when unknown.
    int KnownTotal() const;
    bool WriteTotal(int total);
    bool HasFragment(int number) const;
    // A fragment is written to a temporary and takes its number's name whole, or not at all;
    // past `allowance` bytes (what the store may still take) writing fails.
    bool BeginFragment(int number, uint64_t allowance);
    bool Write(std::string_view bytes);
    // The fragment's size when it was kept.
    std::optional<uint64_t> CommitFragment();
    void AbortFragment();
    // Every fragment from 1 to `total` is there.
    bool IsComplete(int total) const;
    // Joins fragments 1 to `total` into the joined message (written whole before it takes its
    // name), then drops the fragments.
    bool Join(int total);

    const std::filesystem::path& Folder() const { return folder_; }

private:
    PartialSet(DecoderState& state, std::filesystem::path folder, plat::UniqueFd dir)
        : state_(&state), folder_(std::move(folder)), dir_(std::move(dir)) {}
    bool Fail(const std::string& name, int err);

    DecoderState* state_;
    std::filesystem::path folder_;
    plat::UniqueFd dir_;
    plat::UniqueFd fragment_;
    int fragmentNumber_ = 0;
    uint64_t fragmentBytes_ = 0;
    uint64_t allowance_ = 0;
};

// Removes sets older than the limit's age under the parts root and answers the bytes the
// remaining ones hold. Links are never followed; folders of other users are left alone.
uint64_t SweepPartialStore(const std::filesystem::path& root, const PartialStoreLimits& limits = {});

// A decimal parameter value ("12"), none when it holds anything else or passes INT_MAX.
std::optional<int> ParseDecimalParam(std::string_view text);

}  // namespace orv::archives::mail
