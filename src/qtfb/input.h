// The input queue's rule for a busy moment: when the input loop falls behind and the queue is
// full, pen moves of a stroke are merged rather than lost, and a stroke's ends are never lost.
#pragma once

#include <cstddef>
#include <deque>

#include "qtfb/wire.h"

namespace qtfb {

// The input queue holds this many events in the ordinary way.
inline constexpr size_t kInputCapacity = 64;
// Pen events may go beyond that capacity when nothing can be merged, but never beyond this: no
// pen makes so many, only a runaway server.
inline constexpr size_t kInputCeiling = 1024;

// AdmitInput is called with the waiting events when the queue is full and ev arrives (see
// Queue::OfferWith). It makes room by taking out the pen move that bends its stroke least (the
// smallest triangle with its neighbours), so the stroke runs straight past it, and admits ev. With
// no move to merge, a pen event still goes in up to kInputCeiling; any other event is dropped.
bool AdmitInput(std::deque<InputEvent>& waiting, const InputEvent& ev);

}  // namespace qtfb
