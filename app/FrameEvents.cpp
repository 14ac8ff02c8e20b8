/*
 * Wraps a posted message in a heap event that the target's queue then owns.
 */
#include "app/FrameEvents.h"

namespace orv::app {

wxDEFINE_EVENT(EVT_OV_MESSAGE, OvMessageEvent);

void WindowMessageSink::Post(PostedMessage message) {
    wxQueueEvent(target_, new OvMessageEvent(EVT_OV_MESSAGE, std::make_shared<PostedMessage>(std::move(message))));
}

}  // namespace orv::app
