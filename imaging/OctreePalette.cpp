/*
 * Sorts pixels into a tree of colour cubes and turns what is left of the tree into a palette. A
 * pixel walks down from the root, choosing one of eight children per level from one bit of each
 * channel, and adds its colour to the node where the walk ends. Pruning and reduction both work by
 * Merge, which moves a node's count and sums into its parent, so no pixel is lost when the tree
 * shrinks. BuildPalette raises an error threshold until few enough colours remain, then Collect
 * averages each node that still holds pixels.
 */
#include "imaging/OctreePalette.h"

#include <algorithm>
#include <array>
#include <new>

#include "imaging/DibImage.h"

namespace img {

// childMask decides which children exist: Merge clears the bit but leaves the pointer behind, so
// children[i] may be followed only when bit i is set.
struct OctreePalette::Node {
    double count = 0;  // pixels classified here and not yet passed to the parent
    double sumRed = 0, sumGreen = 0, sumBlue = 0;
    double error = 0;  // squared distances to the cube centre of every pixel that passed through
    int32_t paletteIndex = 0;
    uint8_t childIndex = 0, level = 0, childMask = 0;
    Node* parent = nullptr;
    Node* children[8] = {};
};

namespace {

// d^2 for d = -255 .. 255, at index d + 255.
const std::array<double, 511>& OctreeSquares() {
    // The function-local static is built once, even when several threads ask for it at the same
    // time.
    static const std::array<double, 511> table = [] {
        std::array<double, 511> t{};
        for (int d = -255; d <= 255; ++d) t[size_t(d + 255)] = double(d) * d;
        return t;
    }();
    return table;
}

}  // namespace

OctreePalette::OctreePalette() = default;
OctreePalette::~OctreePalette() = default;

void OctreePalette::Free() {
    blocks_.clear();
    freeInBlock_ = 0;
    root_ = nullptr;
    liveNodes_ = 0;
    colours_ = 0;
    depth_ = 0;
    initialised_ = false;
    palette_ = Palette();
}

// Nodes come from blocks that are released only by Free, so Node pointers stay valid while blocks_
// grows. The slot of a merged node is not used again; liveNodes_ therefore counts nodes in the
// tree, not memory held.
OctreePalette::Node* OctreePalette::NewNode(int childIndex, int level, Node* parent) {
    if (freeInBlock_ == 0) {
        std::unique_ptr<Node[]> block(new (std::nothrow) Node[kNodesPerBlock]);
        if (!block) return nullptr;
        blocks_.push_back(std::move(block));
        freeInBlock_ = kNodesPerBlock;
    }
    Node* node = &blocks_.back()[size_t(kNodesPerBlock - freeInBlock_)];
    --freeInBlock_;
    ++liveNodes_;
    node->childIndex = uint8_t(childIndex);
    node->level = uint8_t(level);
    // The root is its own parent, which is why PruneLevel and Reduce must not pass it to Merge.
    node->parent = parent ? parent : node;
    return node;
}

bool OctreePalette::Init(int colours) {
    if (colours < 0) return false;
    Free();
    requested_ = colours == 0 ? 256 : std::min(colours, 256);
    int shifts = 0;
    // Each step divides by four: 256 gives 256, 64, 16, 4, 1, so five shifts and a depth of 6; 16
    // colours give a depth of 4.
    for (int n = requested_; n > 0; n >>= 2) ++shifts;
    depth_ = std::clamp(1 + shifts, 2, 8);
    root_ = NewNode(0, 0, nullptr);
    if (!root_) return false;
    initialised_ = true;
    return true;
}

// Children go first, so their sums reach this node before it hands its own total to the parent.
void OctreePalette::Merge(Node* node) {
    for (int i = 0; i < 8; ++i)
        if (node->childMask & (1 << i)) Merge(node->children[i]);
    Node* parent = node->parent;
    parent->childMask = uint8_t(parent->childMask & ~(1 << node->childIndex));
    parent->count += node->count;
    parent->sumRed += node->sumRed;
    parent->sumGreen += node->sumGreen;
    parent->sumBlue += node->sumBlue;
    node->count = node->sumRed = node->sumGreen = node->sumBlue = 0;
    --liveNodes_;
}

void OctreePalette::PruneLevel(Node* node, int level) {
    for (int i = 0; i < 8; ++i)
        if (node->childMask & (1 << i)) PruneLevel(node->children[i], level);
    if (node != root_ && node->level == level) Merge(node);
}

bool OctreePalette::AddImage(CDibImage& image) {
    if (image.GetBits() == nullptr || image.bitCount != 24 || image.width <= 0 || image.height <= 0) return false;
    if (!initialised_ && !Init(256)) return false;
    const double* squares = OctreeSquares().data() + 255;
    // 48768.75 is 3 x 127.5 squared, the greatest squared distance from the centre of the colour
    // cube. Charged for each pixel, it keeps the root's error above that of the nodes below it.
    root_->error += double(image.width) * double(image.height) * 48768.75;
    for (int y = 0; y < image.height; ++y) {
        // Pruning happens only between rows, when no walk down the tree is under way. Lowering
        // depth_ with it stops later pixels from growing the removed level again.
        if (liveNodes_ > kLiveNodeLimit && depth_ > 1) {
            PruneLevel(root_, depth_);
            --depth_;
        }
        const uint8_t* p = image.GetPixelAddress(0, y);
        if (!p) return false;
        for (int x = 0; x < image.width; ++x, p += 3) {
            const int blue = p[0], green = p[1], red = p[2];
            Node* node = root_;
            double cr = 127.5, cg = 127.5, cb = 127.5;
            for (int level = 1; level <= depth_; ++level) {
                const int bit = 8 - level;
                const int rb = (red >> bit) & 1, gb = (green >> bit) & 1, bb = (blue >> bit) & 1;
                // Red is the high bit: at level 1, red 200, green 50, blue 130 give bits 1, 0, 1
                // and child 5. The centre then moves by 64, so red's becomes 191.5.
                const int index = rb * 4 + gb * 2 + bb;
                const double half = 128.0 / double(1 << level);
                cr += rb ? half : -half;
                cg += gb ? half : -half;
                cb += bb ? half : -half;
                if (!(node->childMask & (1 << index))) {
                    Node* child = NewNode(index, level, node);
                    if (!child) return false;
                    node->children[index] = child;
                    node->childMask = uint8_t(node->childMask | (1 << index));
                    if (level == depth_) ++colours_;
                }
                node = node->children[index];
                if (level < 8)
                    node->error += squares[int(red - cr)] + squares[int(green - cg)] + squares[int(blue - cb)];
            }
            node->count += 1;
            node->sumRed += red;
            node->sumGreen += green;
            node->sumBlue += blue;
        }
    }
    return true;
}

// Children are handled before their parent, so merged pixels are already in this node when it is
// tested and counted. The smallest error among the surviving nodes becomes the next threshold.
void OctreePalette::Reduce(Node* node) {
    for (int i = 0; i < 8; ++i)
        if (node->childMask & (1 << i)) Reduce(node->children[i]);
    if (node == root_ || node->error > threshold_) {
        if (node->count > 0) ++colours_;
        if (node != root_ && node->error < nextThreshold_) nextThreshold_ = node->error;
    } else {
        Merge(node);
    }
}

void OctreePalette::Collect(Node* node, std::vector<PaletteEntry>& entries) {
    for (int i = 0; i < 8; ++i)
        if (node->childMask & (1 << i)) Collect(node->children[i], entries);
    if (node->count > 0) {
        node->paletteIndex = int32_t(entries.size());
        // Adding half the count rounds to the nearest value: a sum of 301 over 2 pixels gives 302
        // / 2 = 151.
        auto mean = [node](double sum) { return uint8_t(std::min(255.0, (sum + node->count / 2) / node->count)); };
        entries.push_back(PaletteEntry{mean(node->sumRed), mean(node->sumGreen), mean(node->sumBlue), 0});
    }
}

bool OctreePalette::BuildPalette() {
    if (!initialised_) return false;
    nextThreshold_ = 0;
    // The first pass uses threshold 0 and merges only nodes without error. Each later pass uses
    // the smallest error that survived, so it merges at least one more node, and the loop ends at
    // the latest when everything is in the root.
    while (colours_ > requested_) {
        threshold_ = nextThreshold_;
        nextThreshold_ = root_->error;
        colours_ = 0;
        Reduce(root_);
    }
    std::vector<PaletteEntry> entries;
    entries.reserve(size_t(colours_));
    Collect(root_, entries);
    if (entries.empty()) return false;
    palette_ = Palette(std::move(entries));
    return true;
}

}  // namespace img
