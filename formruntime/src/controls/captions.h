#pragma once
#include "formruntime/layout.h"

namespace fr {

// Which labels name a control, found from where the table places them, as the eye finds them.

// A label with a caption of its own in the table is a caption; one that starts blank shows a
// value, and names nothing ("Всего очков:" is one, the total beside it is not).

// The caption that stands directly above a control: of the controls in its container that span
// the control's middle and lie above it (their own middle above its top), the nearest, no
// farther off than the control is tall; none where that nearest is no caption.
const Row* labelAbove(const Layout& layout, const Row& box);

// The captions that name a label's value: beside it on its row (left and right, each the nearest
// whose height takes in the label's middle, no farther off than the label is tall) or, where its
// row has none, the one just above it.
struct CaptionsBeside {
    const Row* before = nullptr; // left on its row, or above it
    const Row* after = nullptr;  // right on its row
};
CaptionsBeside captionsBeside(const Layout& layout, const Row& label);

} // namespace fr
