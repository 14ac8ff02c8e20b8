// The order of a slideshow: the list read from the settings file at the start of each round,
// shuffled when asked, one picture per tick; the picture fit, the fade-in steps and the blend
// over black.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "slideshow/core/SlideshowSettings.h"

namespace orv::slideshow {

// A 64-bit generator (splitmix64); the program starts it from the clock, tests from a value.
class SlideRandom {
public:
    explicit SlideRandom(uint64_t seed) : state_(seed) {}
    uint64_t Next();

private:
    uint64_t state_;
};

// Fisher-Yates: for k from 1 to n - 1, k swaps with r mod (k + 1).
void ShufflePictures(std::vector<std::string>& list, SlideRandom& random);

// What a tick does.
struct SlideTick {
    enum Kind { kQuit, kShow } kind = kQuit;
    std::string path;  // the picture to show (kShow); empty when the list is empty
};

class SlideshowPlayer {
public:
    // `readList` gives the list of a new round (the settings file read again).
    SlideshowPlayer(const SlideshowSettings& settings, std::function<std::vector<std::string>()> readList,
                    uint64_t seed, std::ostream& out);
    // The next picture. At the end of the list: without Loop the show ends; with Loop (or at the
    // first tick) the list is read again, the count line written and the list shuffled when
    // Random is set. A round in which nothing was shown ends the show.
    SlideTick Tick();
    // Called when the picture of the last tick was read and shown.
    void MarkShown() { shownThisRound_ = true; }
    // The path the next tick shows when no new round starts before it, else empty.
    std::string PeekNext() const;
    // A random transition kind (0 .. 4), from the same generator.
    int NextTransitionKind() { return int(random_.Next() % 5); }
    const std::vector<std::string>& List() const { return list_; }

private:
    SlideshowSettings settings_;
    std::function<std::vector<std::string>()> readList_;
    SlideRandom random_;
    std::ostream& out_;
    std::vector<std::string> list_;
    size_t next_ = 0;
    bool started_ = false;
    bool shownThisRound_ = false;
};

// Where a picture of w x h goes in a client of W x H on a screen of sw x sh: wider than the
// screen's aspect, full width and bars above and below; else full height and bars left and
// right. `bars` is set when a centring offset is above 0.
struct SlideFit {
    int x = 0, y = 0, width = 0, height = 0;
    bool bars = false;
    bool operator==(const SlideFit&) const = default;
};
SlideFit FitSlide(int64_t w, int64_t h, int64_t sw, int64_t sh, int64_t clientW, int64_t clientH);

// The fade-in: 140, 160, ... 240, 255.
inline constexpr int kFadeStart = 140;
inline constexpr int kFadeStep = 20;
// The next alpha; 255 ends the fade.
inline int NextFadeAlpha(int alpha) { return alpha + kFadeStep > 255 ? 255 : alpha + kFadeStep; }
// dst = src * alpha / 255 (rounded), the picture over black; `bytes` bytes of each.
void BlendOverBlack(const uint8_t* src, uint8_t* dst, size_t bytes, int alpha);

}  // namespace orv::slideshow
