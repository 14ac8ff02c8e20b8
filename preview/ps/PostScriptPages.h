// PostScript and PDF pages for the preview: the last page of a file rendered at 72 dpi by the
// interpreter library in a worker process of our own (orv-pages beside the program), which the
// preview can end at any time, and the page's white margins trimmed away.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace orv::preview {

// RGB rows, top-down, 3 bytes a pixel.
struct RgbPage {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;
};

// The page without its white margins (a pixel counts unless all three bytes are 255); nothing
// for a page without content; the page as it is when its content reaches every edge.
std::optional<RgbPage> TrimWhiteMargins(const RgbPage& page);

// The size a page is drawn at in a window: as large as both sides fit, never enlarged.
std::pair<int, int> FitPageSize(int width, int height, int clientWidth, int clientHeight);

enum class PageOutcome { Shown, NoPage, Failed, TimedOut, Stopped };

struct PageRun {
    PageOutcome outcome = PageOutcome::Failed;
    std::optional<RgbPage> page;  // trimmed; with Failed it may hold the last page rendered
    std::string message;          // why nothing or not everything is shown
};

// Runs the file (`pdf`: a PDF, of which only the last page is rendered) and takes its last
// page. Ends the worker when `stop` turns true or after `limit`.
PageRun RenderLastPage(const std::filesystem::path& file, bool pdf, const std::atomic<bool>* stop,
                       std::chrono::milliseconds limit = std::chrono::seconds(30));

// Every page of a PDF file at 72 dpi, untrimmed, in order (a print preview's pages); empty, with
// the reason in `message`, when none could be rendered.
std::vector<RgbPage> RenderPdfPages(const std::filesystem::path& pdf, std::string& message,
                                    std::chrono::milliseconds limit = std::chrono::seconds(60));

// Where the worker program is: beside the running program.
std::filesystem::path PageWorkerPath();

}  // namespace orv::preview
