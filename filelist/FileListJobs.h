// Work on single rows of a file list, done by the list's worker pool: the picture (thumbnail) or
// the large icon of a row, and the totals and picture sizes of rows whose details were not read.
// A job names its row by handle and never touches the row: it posts what it made, and the UI
// thread writes it into the row that still has that handle (or drops it).
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "common/ShellItems.h"
#include "common/WorkerPool.h"
#include "filelist/FileListItem.h"
#include "filelist/PictureThumbnails.h"

namespace orv {

class FileListRowSink;

struct ItemImageRequest {
    uint64_t handle = 0;
    std::filesystem::path path;  // empty for items without a file-system path
    std::string name;            // the in-folder name bytes
    bool isFolder = false;
    bool thumbnail = true;  // thumbnail view: a picture, else a large icon
};

struct ItemImageResult {
    uint64_t handle = 0;
    std::shared_ptr<const RgbaImage> thumbnail;  // a picture made for the cell, or null
    PictureSize thumbSize;
    PictureSize pictureSize;  // (0, 0) unless a picture was decoded
    bool pictureSizeRead = false;
    std::string iconName;  // the themed icon the UI thread loads when there is no picture
};

// Makes a row's image: a thumbnail for pictures (type code from the published opening-filter
// table), else the name of its icon (a desktop entry's own icon, the type sniffed from the
// content, or the generic icon). Reentrant.
ItemImageResult MakeItemImage(const ItemImageRequest& request, const std::atomic<bool>* keepGoing);

// The themed icon of a file: the Icon of a ".desktop" entry, else the icon of the content type
// sniffed from the name and the first bytes (regular files only), else the generic one.
std::string IconNameForFile(const std::filesystem::path& path, std::string_view name, bool isFolder);

class FileListImageJob : public CWorkerJob {
public:
    FileListImageJob(ItemImageRequest request, std::shared_ptr<const std::atomic<bool>> keepGoing,
                     FileListRowSink& sink)
        : request_(std::move(request)), keepGoing_(std::move(keepGoing)), sink_(sink) {}
    void Run(int) override;

private:
    ItemImageRequest request_;
    std::shared_ptr<const std::atomic<bool>> keepGoing_;
    FileListRowSink& sink_;
};

// One row the totals job reads.
struct TotalsRequestRow {
    uint64_t handle = 0;
    ShellItemRef ref;
    bool needDetails = false;
    bool needPictureSize = false;  // a file whose Image Size is shown and not read yet
    std::filesystem::path path;
};

struct TotalsResultRow {
    uint64_t handle = 0;
    ShellFindData details;  // detailsRead false when the row's details were read already
    PictureSize pictureSize;
    bool pictureSizeRead = false;
};

// Reads what the rows lack; the results in row order. Stops early when keepGoing turns false.
std::vector<TotalsResultRow> ReadRowTotals(const std::vector<TotalsRequestRow>& rows,
                                           const std::atomic<bool>* keepGoing);

class FileListTotalsJob : public CWorkerJob {
public:
    FileListTotalsJob(std::vector<TotalsRequestRow> rows, std::shared_ptr<const std::atomic<bool>> keepGoing,
                      FileListRowSink& sink)
        : rows_(std::move(rows)), keepGoing_(std::move(keepGoing)), sink_(sink) {}
    void Run(int) override;

private:
    std::vector<TotalsRequestRow> rows_;
    std::shared_ptr<const std::atomic<bool>> keepGoing_;
    FileListRowSink& sink_;
};

}  // namespace orv
