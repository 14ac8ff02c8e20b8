#include "slideshow/core/SlideshowPlayer.h"

#include <utility>

namespace orv::slideshow {

uint64_t SlideRandom::Next() {
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

void ShufflePictures(std::vector<std::string>& list, SlideRandom& random) {
    for (size_t k = 1; k < list.size(); ++k) std::swap(list[k], list[random.Next() % (k + 1)]);
}

SlideshowPlayer::SlideshowPlayer(const SlideshowSettings& settings, std::function<std::vector<std::string>()> readList,
                                 uint64_t seed, std::ostream& out)
    : settings_(settings), readList_(std::move(readList)), random_(seed), out_(out) {}

SlideTick SlideshowPlayer::Tick() {
    if (!started_ || next_ >= list_.size()) {
        if (started_ && (!settings_.loop || !shownThisRound_)) return {SlideTick::kQuit, {}};
        started_ = true;
        shownThisRound_ = false;
        list_ = readList_();
        out_ << "Found " << list_.size() << " pictures at \n" << std::flush;
        if (settings_.random) ShufflePictures(list_, random_);
        next_ = 0;
    }
    if (list_.empty()) {
        // Nothing to show: a black round, and the next tick ends the show.
        next_ = 1;
        return {SlideTick::kShow, {}};
    }
    return {SlideTick::kShow, list_[next_++]};
}

std::string SlideshowPlayer::PeekNext() const { return next_ < list_.size() ? list_[next_] : std::string(); }

SlideFit FitSlide(int64_t w, int64_t h, int64_t sw, int64_t sh, int64_t clientW, int64_t clientH) {
    SlideFit f;
    if (w <= 0 || h <= 0 || sw <= 0 || sh <= 0 || clientW <= 0 || clientH <= 0) return f;
    // a = w / h against s = sw / sh, compared and scaled in integers.
    if (w * sh > h * sw) {
        f.width = int(clientW);
        f.height = int(clientH * sw * h / (sh * w));
        f.y = int((clientH - f.height) / 2);
        f.bars = f.y > 0;
    } else {
        f.height = int(clientH);
        f.width = int(clientW * w * sh / (h * sw));
        f.x = int((clientW - f.width) / 2);
        f.bars = f.x > 0;
    }
    return f;
}

void BlendOverBlack(const uint8_t* src, uint8_t* dst, size_t bytes, int alpha) {
    if (alpha >= 255) {
        for (size_t i = 0; i < bytes; ++i) dst[i] = src[i];
        return;
    }
    // src * a / 255 rounded to nearest, as (t + (t >> 8)) >> 8 with t = src * a + 128: exact for
    // every byte and alpha, and 16-bit arithmetic the compiler turns into vector code.
    const uint16_t a = uint16_t(alpha < 0 ? 0 : alpha);
    for (size_t i = 0; i < bytes; ++i) {
        const uint16_t t = uint16_t(src[i] * a + 128);
        dst[i] = uint8_t((t + (t >> 8)) >> 8);
    }
}

}  // namespace orv::slideshow
