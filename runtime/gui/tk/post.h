// Posting from background threads that must not die for want of memory: they learn whether
// the task was queued and choose themselves (retry, drop).
#pragma once

#include <cstddef>

#include "gui/tk/tk.h"

namespace tk {
// post and postAll, false with nothing queued when the queue cannot grow (an insertion at the
// end of the queue either happens whole or not at all).
bool tryPost(Task t) noexcept;
bool tryPostAll(const Task *t, size_t n) noexcept;
}  // namespace tk
