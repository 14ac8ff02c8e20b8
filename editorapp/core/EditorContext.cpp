#include "editorapp/core/EditorContext.h"

#include <ctime>

#include "common/ResourceText.h"
#include "platform/profile/Profile.h"
#include "texteditor/EditDocument.h"
#include "texteditor/RegistryAccess.h"
#include "texteditor/find/ReplaceSession.h"

namespace orv::textavo {
namespace {

constexpr char kLogFontValue[] = "LogFont";

// The profile section of the source types' key ("9\syntax editor").
std::string FontSection(const SourceTypeTable& table, plat::Profile& profile) {
    RegistryRoot root(profile);
    UniqueRegistryKey key = CreateRegistryKey(root.Key(), table.KeyPath().c_str(), KEY_READ_WRITE);
    return key ? RegistryKeySection(key.get()) : std::string();
}

}  // namespace

EditorContext::EditorContext(plat::Profile& p) : profile(p), history(std::make_unique<SearchHistoryMap>()) {
    const std::string def = LoadResourceText(111);
    htmlLayout = app::ReadSplitLayout(profile, def.empty() ? "Default" : def, app::SplitLayoutSet::Html);
}

EditorContext::~EditorContext() = default;

void EditorContext::LoadFont(int pixelsPerInch) {
    {
        RegistryRoot root(profile);
        sourceTypes.LoadSourceTypeSettings(root.Key(), pixelsPerInch);
    }
    sourceTypes.LogFont = DefaultEditorLogFont(pixelsPerInch);
    const std::string section = FontSection(sourceTypes, profile);
    if (section.empty()) return;
    if (std::optional<std::vector<uint8_t>> bytes = profile.GetBinary(section, kLogFontValue)) {
        EditorLogFont f;
        if (EditorLogFont::FromBytes(bytes->data(), bytes->size(), f)) {
            sourceTypes.LogFont = f;
            fontChosen = true;
        }
    }
}

void EditorContext::SaveFont() {
    if (!fontChosen) return;
    const std::string section = FontSection(sourceTypes, profile);
    if (section.empty()) return;
    const auto bytes = sourceTypes.LogFont.ToBytes();
    profile.WriteBinary(section, kLogFontValue, bytes.data(), bytes.size());
}

void EditorContext::SaveEditorSettings() {
    plat::Profile::Batch batch(profile);
    RegistryRoot root(profile);
    // The font only once chosen (SaveFont): the default record names a face the editor does not
    // show until then, and read back it would be taken as chosen.
    sourceTypes.SaveSourceTypeSettings(root.Key(), false);
    SaveFont();
    // The remembered caret positions: past 100 the ten oldest go.
    PruneRememberedPositions(root.Key(), sourceTypes.KeyPath(), static_cast<uint32_t>(std::time(nullptr)));
}

}  // namespace orv::textavo
