// An octree colour classifier: gathers the colours of one or more 24-bit pictures into a tree of
// colour cubes, reduces the tree to at most the requested number of colours by merging the cubes
// whose colours lie closest to their centre, and gives a palette of the mean colours that remain.
// It builds the palette only; mapping pixels onto it is the caller's.
//
// One object per palette: objects are independent, so several threads can build palettes at once.
// Calling order: Init (optional; AddImage starts with 256 colours otherwise), AddImage one or more
// times, BuildPalette, then GetPalette.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "imaging/Palette.h"

namespace img {

class CDibImage;

class OctreePalette {
public:
    static constexpr int kNodesPerBlock = 1536;
    // Above this many live nodes, classifying prunes the deepest level.
    static constexpr int kLiveNodeLimit = 266817;

    OctreePalette();
    ~OctreePalette();
    OctreePalette(const OctreePalette&) = delete;
    OctreePalette& operator=(const OctreePalette&) = delete;

    // Starts an empty tree for `colours` (0 means 256, above 256 is cut to 256). False for a
    // negative count or when memory is short.
    bool Init(int colours);
    // Classifies every pixel. False for pictures that are not 24 bits or have no pixels, and when
    // memory runs short (the pixels classified so far stay in the tree).
    bool AddImage(CDibImage& image);
    // Reduces the tree and makes the palette; false when nothing was classified.
    bool BuildPalette();
    const Palette& GetPalette() const { return palette_; }
    // Releases the tree and the palette.
    void Free();

    int Depth() const { return depth_; }
    int LiveNodes() const { return liveNodes_; }

private:
    struct Node;
    Node* NewNode(int childIndex, int level, Node* parent);
    void Merge(Node* node);
    void PruneLevel(Node* node, int level);
    void Reduce(Node* node);
    void Collect(Node* node, std::vector<PaletteEntry>& entries);

    std::vector<std::unique_ptr<Node[]>> blocks_;
    int freeInBlock_ = 0;
    Node* root_ = nullptr;
    int requested_ = 256;
    int depth_ = 0;
    int colours_ = 0;
    int liveNodes_ = 0;
    double threshold_ = 0, nextThreshold_ = 0;
    bool initialised_ = false;
    Palette palette_;
};

}  // namespace img
