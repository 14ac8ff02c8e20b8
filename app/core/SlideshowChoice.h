// Which slideshow the Slideshow command starts: the focused list's own, the previous one again
// (after a question), or that of list 1 or list 2.
#pragma once

namespace orv::app {

struct SlideshowInputs {
    bool focusInList = false;         // the keyboard focus is in a file or search list
    bool focusedListHasRows = false;  // ... and that list has entries
    bool settingsFileExists = false;  // the previous slideshow's settings file is there
    bool list1HasRows = false;
    bool list2Visible = false;
    bool list2HasRows = false;
};

enum class PreviousAnswer { NotAsked, Yes, No, Cancel };

enum class SlideshowStep {
    FocusedList,  // the focused list starts its own slideshow
    AskPrevious,  // ask whether to see the previous slideshow, then choose again with the answer
    RunPrevious,  // start the slideshow program on the existing settings file
    List1,        // list pane 1's slideshow
    List2,        // list pane 2's slideshow
    NoFiles,      // say that files must be selected
    Nothing,      // the user cancelled
};

SlideshowStep ChooseSlideshow(const SlideshowInputs& in, PreviousAnswer answer = PreviousAnswer::NotAsked);

}  // namespace orv::app
