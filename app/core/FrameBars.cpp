#include "app/core/FrameBars.h"

namespace orv::app {
namespace {

constexpr ToolButton P(int c, int i) { return {c, i, ButtonStyle::Push}; }
constexpr ToolButton C(int c, int i) { return {c, i, ButtonStyle::Check}; }
constexpr ToolButton S{0, -1, ButtonStyle::Separator};

constexpr ToolButton kImage[] = {
    P(41063, 21), P(41062, 22), P(43944, 6),  S,           P(43700, 73), P(10860, 87), P(43677, 27),
    S,            P(57603, 97), P(43785, 74), P(43946, 43), P(43821, 58), P(10857, 98), P(9000, 99),
    S,            C(43679, 28), C(42802, 70), P(10865, 69), P(43941, 107), P(10859, 106), P(10866, 75),
};
constexpr ToolButton kText[] = {
    P(41063, 21), P(41062, 22), P(43944, 6),  S,           P(57603, 97), P(43785, 74), P(43946, 43),
    P(43821, 58), P(10857, 98), P(9000, 99),  P(43911, 31), P(43909, 25), P(43910, 32), P(57607, 26),
    P(57636, 29), P(57640, 30), P(41017, 23), P(41024, 24), P(43411, 28), P(43661, 51),
};
constexpr ToolButton kMedia[] = {
    S, S, S, S, S, S, S, S, S, S, S, S, S, S, S,
    P(41063, 21), P(41062, 22), P(40999, 44), P(41076, 45), P(41077, 46), P(43400, 47),
};
constexpr ToolButton kPlain[] = {P(41063, 21), P(41062, 22), P(43944, 6)};

constexpr NavButton kNav[] = {
    {46, 43385, 42910}, {48, 10834, 47934}, {45, 43865, 47935}, {22, 10880, 48370}, {57, 43547, 65481},
};

}  // namespace

std::span<const ToolButton> ContextToolBarButtons(int kind) {
    switch (kind) {
    case kContextImage: return kImage;
    case kContextText: return kText;
    case kContextMedia: return kMedia;
    default: return kPlain;  // 10158, 237 and any other kind
    }
}

std::span<const NavButton> NavigationButtons() { return kNav; }

int IdealBandWidth(int buttonCount, int textLabelMode) {
    int per = textLabelMode == 0 ? 70 : textLabelMode == 1 ? 50 : 30;
    return buttonCount * per;
}

ContextToolBarState::Change ContextToolBarState::Request(int kind) const {
    Change c;
    if (kind == kind_) return c;
    c.rebuild = true;
    c.destroyImageToolWindows = kind_ == kContextImage;
    return c;
}

void ContextToolBarState::Built(int kind) {
    kind_ = kind;
    if (kind) lastKind_ = kind;
}

void ContextToolBarState::Failed() { kind_ = 0; }

}  // namespace orv::app
