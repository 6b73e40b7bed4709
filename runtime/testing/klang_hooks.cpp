/*
 * Sets up the speaker output once, without a device.
 */
#include "media/klang_stack.h"
#include "testing/hooks.h"

void klangUsePulledSpeaker() {
  std::call_once(klangSpeakerOnce, [] {
    klangOut = new KlangOutput();
    klangReady.store(true, std::memory_order_release);
  });
}
