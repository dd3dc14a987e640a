#pragma once

namespace fr {

class ControlPrivate;

// An AutoSize label takes the size of its caption. Any other label keeps its size; a caption
// that does not fit in the table's font is drawn in the largest smaller size that fits.
void fitLabel(ControlPrivate& label);

} // namespace fr
