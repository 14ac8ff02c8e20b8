// orv-pages: renders a PostScript or PDF file through the interpreter library and writes its last
// page (or, with "all", every page) to a file, for the previews. It runs as a process of its own
// so that the preview can end a file that never finishes ("{} loop"). The interpreter runs with
// -dSAFER, reads no standard input (end of input at once) and writes no text anywhere.
//   orv-pages <file> <pdf: 0 or 1> <output> [all]
// The output holds "ORVPAGE <width> <height>\n" and the page's RGB rows top-down (with "all",
// one such record a page, in order), or "ORVNONE\n" when no page was rendered. Exit status: 0
// when the file ran without error, 1 when the interpreter reported one (the output still holds
// the pages rendered), 2 on bad usage or when the interpreter could not start.
#include <cstddef>
using std::size_t;  // the interpreter's headers use it unqualified

#include <ghostscript/gdevdsp.h>
#include <ghostscript/iapi.h>
#include <ghostscript/ierrors.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct LastPage {
    int width = -1, height = -1, raster = 0;
    unsigned char* image = nullptr;
    std::vector<unsigned char> rgb;  // only the last page is kept
    int keptWidth = 0, keptHeight = 0;
    FILE* every = nullptr;  // with "all": each page is written here as it is done
    int written = 0;
};

int Nothing(void*, void*) { return 0; }
int Presize(void*, void*, int, int, int, unsigned int) { return 0; }
int Size(void* handle, void*, int width, int height, int raster, unsigned int, unsigned char* image) {
    auto* page = static_cast<LastPage*>(handle);
    page->width = width;
    page->height = height;
    page->raster = raster;
    page->image = image;
    return 0;
}
int Page(void* handle, void*, int, int) {
    auto* page = static_cast<LastPage*>(handle);
    if (page->width < 1 || page->height < 1 || !page->image) return 0;
    if (page->every) {
        std::fprintf(page->every, "ORVPAGE %d %d\n", page->width, page->height);
        for (int y = 0; y < page->height; ++y)
            std::fwrite(page->image + size_t(y) * size_t(page->raster), 1, size_t(page->width) * 3, page->every);
        ++page->written;
        return 0;
    }
    page->keptWidth = page->width;
    page->keptHeight = page->height;
    page->rgb.resize(size_t(page->width) * 3 * size_t(page->height));
    for (int y = 0; y < page->height; ++y)
        std::memcpy(&page->rgb[size_t(y) * size_t(page->width) * 3], page->image + size_t(y) * size_t(page->raster),
                    size_t(page->width) * 3);
    return 0;
}

display_callback MakeCallbacks() {
    display_callback c{};
    c.size = sizeof c;
    c.version_major = DISPLAY_VERSION_MAJOR;
    c.version_minor = DISPLAY_VERSION_MINOR;
    c.display_open = Nothing;
    c.display_preclose = Nothing;
    c.display_close = Nothing;
    c.display_presize = Presize;
    c.display_size = Size;
    c.display_sync = Nothing;
    c.display_page = Page;
    return c;
}

display_callback gCallbacks = MakeCallbacks();

int Callout(void*, void* handle, const char* device, int id, int size, void* data) {
    if (!device || std::strcmp(device, "display") != 0 || id != DISPLAY_CALLOUT_GET_CALLBACK ||
        size < int(sizeof(gs_display_get_callback_t)))
        return -1;
    auto* get = static_cast<gs_display_get_callback_t*>(data);
    get->callback = &gCallbacks;
    get->caller_handle = handle;
    return 0;
}

int NoInput(void*, char*, int) { return 0; }
// What the interpreter prints is dropped, except while `collecting`.
struct Printed {
    bool collecting = false;
    std::string text;
};

int Collect(void* handle, const char* text, int length) {
    auto* printed = static_cast<Printed*>(handle);
    if (printed && printed->collecting) printed->text.append(text, size_t(length));
    return length;
}

// The file's name as a PostScript string: backslashes and parentheses are escaped.
std::string PostScriptString(const std::string& text) {
    std::string out = "(";
    for (char c : text) {
        if (c == '\\' || c == '(' || c == ')') out += '\\';
        out += c;
    }
    return out + ")";
}

// The page count of a PDF file read by the running interpreter, or 0 when it cannot be read.
int PdfPageCount(void* gs, const std::string& file, Printed& printed) {
    const std::string query = PostScriptString(file) + " (r) file runpdfbegin pdfpagecount runpdfend = flush";
    printed.text.clear();
    printed.collecting = true;
    int code = 0;
    const bool ran = gsapi_run_string(gs, query.c_str(), 0, &code) == 0;
    printed.collecting = false;
    if (!ran) return 0;
    // The count is the last line printed (warnings about the file may come before it).
    std::string& t = printed.text;
    while (!t.empty() && (t.back() == '\n' || t.back() == '\r')) t.pop_back();
    const size_t line = t.find_last_of('\n');
    return std::atoi(t.c_str() + (line == std::string::npos ? 0 : line + 1));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4 && !(argc == 5 && std::strcmp(argv[4], "all") == 0)) return 2;
    const std::string file = argv[1];
    const bool pdf = std::strcmp(argv[2], "1") == 0;
    const bool all = argc == 5;
    LastPage page;
    if (all && !(page.every = std::fopen(argv[3], "wb"))) return 2;
    void* gs = nullptr;
    if (gsapi_new_instance(&gs, nullptr) < 0) return 2;
    Printed printed;
    gsapi_set_stdio_with_handle(gs, NoInput, Collect, Collect, &printed);
    gsapi_register_callout(gs, Callout, &page);
    std::vector<std::string> args = {
        "orv-pages",
        "-dTextAlphaBits=4",
        "-dGraphicsAlphaBits=4",
        "-r72",
        "-dNOPAUSE",
        "-dBATCH",
        "-dSAFER",
        "-sDEVICE=display",
        "-dDisplayFormat=" + std::to_string(int(DISPLAY_COLORS_RGB) | int(DISPLAY_ALPHA_NONE) | int(DISPLAY_DEPTH_8) |
                                            int(DISPLAY_BIGENDIAN) | int(DISPLAY_TOPFIRST))};
    // The PDF is opened by name from the interpreter's own language, which -dSAFER allows for
    // this file alone.
    if (pdf) args.push_back("--permit-file-read=" + file);
    std::vector<char*> argvGs;
    for (std::string& a : args) argvGs.push_back(a.data());
    int status = 2;
    if (gsapi_init_with_args(gs, int(argvGs.size()), argvGs.data()) == 0) {
        int exitCode = 0;
        // A PDF renders only its last page (unless all are asked for: then it runs whole, as
        // PostScript does); the same interpreter counts the pages first.
        const int pages = pdf && !all ? PdfPageCount(gs, file, printed) : 0;
        int code = 0;
        if (pages > 0) {
            const std::string last = std::to_string(pages);
            const std::string run =
                "/FirstPage " + last + " def /LastPage " + last + " def " + PostScriptString(file) + " (r) file runpdf";
            code = gsapi_run_string(gs, run.c_str(), 0, &exitCode);
        } else {
            code = gsapi_run_file(gs, file.c_str(), 0, &exitCode);
        }
        status = (code == 0 || code == gs_error_Quit) ? 0 : 1;
    }
    gsapi_exit(gs);
    gsapi_delete_instance(gs);
    if (all) {
        if (page.written == 0) std::fputs("ORVNONE\n", page.every);
        return std::fclose(page.every) == 0 ? status : 2;
    }
    FILE* out = std::fopen(argv[3], "wb");
    if (!out) return 2;
    if (page.rgb.empty()) {
        std::fputs("ORVNONE\n", out);
    } else {
        std::fprintf(out, "ORVPAGE %d %d\n", page.keptWidth, page.keptHeight);
        std::fwrite(page.rgb.data(), 1, page.rgb.size(), out);
    }
    return std::fclose(out) == 0 ? status : 2;
}
