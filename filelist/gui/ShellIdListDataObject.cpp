#include "filelist/gui/ShellIdListDataObject.h"

#include "filelist/ListClipboard.h"
#include "filelist/ShellIdListBlock.h"

namespace orv {

namespace {

// One format whose bytes are made once, when the object is built.
wxCustomDataObject* BytesOf(const wxDataFormat& format, const void* data, size_t size) {
    auto* object = new wxCustomDataObject(format);
    object->SetData(size, data);
    return object;
}

wxCustomDataObject* TextOf(const char* mime, const std::string& text) {
    return BytesOf(wxDataFormat(mime), text.data(), text.size());
}

}  // namespace

wxDataFormat PrivateDragFormat() { return wxDataFormat(kPrivateDragFormatName); }

wxDataObject* MakeShellIdListDataObject(const std::vector<plat::shell::ShellId>& lists, const FileDropList& paths) {
    const GlobalBlock block = BuildShellIdListBlock(lists);
    if (block.IsNull()) return nullptr;
    auto* composite = new wxDataObjectComposite;
    composite->Add(BytesOf(PrivateDragFormat(), block.Data(), block.Size()), true);
    composite->Add(TextOf(kUriListType, paths.ToUriList()));
    return composite;
}

wxDataObject* MakeCopiedFilesDataObject(const FileDropList& paths, bool cut) {
    auto* composite = new wxDataObjectComposite;
    composite->Add(TextOf(kGnomeCopiedFilesType, GnomeCopiedFiles(paths, cut)), true);
    composite->Add(TextOf(kUriListType, paths.ToUriList()));
    composite->Add(TextOf(kKdeCutSelectionType, KdeCutSelection(cut)));
    return composite;
}

std::string CopyFirstDroppedPath(const wxDataObject& data) {
    const wxDataFormat uris(kUriListType);
    if (!data.IsSupported(uris)) return {};
    const size_t size = data.GetDataSize(uris);
    if (size == 0 || size == static_cast<size_t>(-1)) return {};
    std::string text(size, '\0');
    if (!data.GetDataHere(uris, text.data())) return {};
    const FileDropList list = FileDropList::FromUriList(text);
    return list.Empty() ? std::string() : list.Paths().front().string();
}

}  // namespace orv
