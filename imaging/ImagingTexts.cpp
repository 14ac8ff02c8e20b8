/*
 * Looks the text up at each call and reports it as an error.
 */
#include "imaging/ImagingTexts.h"

#include "common/Notifier.h"
#include "common/ResourceText.h"

namespace img {

void NotifyMemoryTooLow() { orv::NotifyError(LoadResourceText(kTextMemoryTooLow)); }

}  // namespace img
