// The answer a replace question gets from Confirm File Replace's result: 0 Yes, 1 Yes To All,
// 2 No, 3 No To All, 4 Cancel. Any other number is No: nothing is replaced unasked.
#pragma once

#include "common/Notifier.h"

namespace orv::ovmessage {

inline Answer ReplaceAnswerOf(int confirmResult) {
    switch (confirmResult) {
    case 0: return Answer{NoticeAnswer::Yes, {}, false};
    case 1: return Answer{NoticeAnswer::Yes, {}, true};
    case 3: return Answer{NoticeAnswer::No, {}, true};
    case 4: return Answer{NoticeAnswer::Cancel, {}, false};
    default: return Answer{NoticeAnswer::No, {}, false};
    }
}

}  // namespace orv::ovmessage
