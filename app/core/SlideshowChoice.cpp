/*
 * Picks the slideshow by the first rule that fits, without asking or starting anything itself: the
 * caller puts the AskPrevious question and calls again with the answer.
 */
#include "app/core/SlideshowChoice.h"

namespace orv::app {

SlideshowStep ChooseSlideshow(const SlideshowInputs& in, PreviousAnswer answer) {
    if (in.focusInList && in.focusedListHasRows) return SlideshowStep::FocusedList;
    if (in.settingsFileExists) {
        switch (answer) {
        case PreviousAnswer::NotAsked: return SlideshowStep::AskPrevious;
        case PreviousAnswer::Yes: return SlideshowStep::RunPrevious;
        case PreviousAnswer::Cancel: return SlideshowStep::Nothing;
        // A refusal goes on to the lists, unlike Cancel, which ends the choice.
        case PreviousAnswer::No: break;
        }
    }
    if (in.list1HasRows) return SlideshowStep::List1;
    if (in.list2Visible && in.list2HasRows) return SlideshowStep::List2;
    return SlideshowStep::NoFiles;
}

}  // namespace orv::app
