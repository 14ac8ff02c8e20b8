/*
 * Gives the ZIP engine's records their starting values, holds the process-wide message callbacks
 * and answers the unzip prompt.
 */
#include "archives/ZipCommandRecords.h"

#include <atomic>

#include "common/ResourceText.h"

namespace orv::archives {

namespace {
// Each pointer is atomic on its own; the two are not swapped as a pair.
std::atomic<ZipMessageCallback> g_addBox{nullptr};
std::atomic<ZipMessageCallback> g_extractBox{nullptr};
}  // namespace

void SetZipMessageBoxes(ZipMessageBoxes boxes) {
    g_addBox.store(boxes.add);
    g_extractBox.store(boxes.extract);
}

ZipMessageBoxes GetZipMessageBoxes() { return {g_addBox.load(), g_extractBox.load()}; }

UnzipCommandRecord& InitUnzipCommand(UnzipCommandRecord& record) {
    // Assigning a fresh record also drops an earlier call's session, budget pointer and callbacks,
    // so callers set their own fields after this.
    record = UnzipCommandRecord{};
    record.recordSize = 202;
    record.function = 9;
    record.index = -1;
    record.noDirectoryNames = 1;
    record.field52 = 1;
    record.field56 = 1;
    record.options = 1;
    return record;
}

ZipCommandRecord& InitZipCommand(ZipCommandRecord& record) {
    record = ZipCommandRecord{};
    record.recordSize = 252;
    record.function = 6;
    record.level = 9;
    return record;
}

std::string DefaultUnzipPromptAnswer() {
    std::string title = LoadResourceText(57344);
    return title.empty() ? "Orvo Browser" : title;
}

int AnswerUnzipPrompt(std::string_view prompt, std::string_view storedAnswer, std::string& reply, size_t replyLimit) {
    // Tested first: on this path `reply` keeps whatever it held.
    if (prompt.find("preamble") != std::string_view::npos) return 1;
    // With the limit at 256, a 300-byte answer is cut to 256 bytes and a shorter one is copied
    // whole.
    reply = std::string(storedAnswer.substr(0, replyLimit));
    return -1;
}

}  // namespace orv::archives
