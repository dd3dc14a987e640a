/*
 * Finds captions by geometry alone: each search walks the whole table once and returns pointers
 * into it, so the layout must outlive the result. captionsBeside tries the label's own row first
 * and turns to labelAbove only when both sides are empty.
 */
#include "controls/captions.h"

#include <cstring>
#include <string_view>

namespace fr {
namespace {

bool sameContainer(const Row& a, const Row& b)
{
    // The first test leaves both names null or both set, so strcmp never gets a null.
    return (a.props.in == nullptr) == (b.props.in == nullptr) && (!a.props.in || std::strcmp(a.props.in, b.props.in) == 0);
}

bool isCaption(const Row& row)
{
    if (row.kind != Kind::Label || !row.caption)
        return false;
    return std::string_view(row.caption).find_first_not_of(' ') != std::string_view::npos;
}

} // namespace

const Row* labelAbove(const Layout& layout, const Row& box)
{
    const int middle = box.left + box.width / 2;
    const Row* nearest = nullptr;
    for (const Row& row : layout) {
        if (&row == &box || row.kind == Kind::Form || !sameContainer(row, box))
            continue;
        const bool spans = row.left <= middle && middle < row.left + row.width;
        const bool above = row.top + row.height / 2 < box.top;
        // Rows that are no captions compete too, so a text box in between hides the caption beyond
        // it.
        if (spans && above && (!nearest || row.top + row.height > nearest->top + nearest->height))
            nearest = &row;
    }
    // With box.top 100 and height 20, a caption ending at 80 still counts; one ending at 79 is too
    // far.
    if (!nearest || !isCaption(*nearest) || box.top - (nearest->top + nearest->height) > box.height)
        return nullptr;
    return nearest;
}

CaptionsBeside captionsBeside(const Layout& layout, const Row& label)
{
    CaptionsBeside found;
    const int middle = label.top + label.height / 2;
    const int right = label.left + label.width;
    for (const Row& row : layout) {
        if (&row == &label || !isCaption(row) || !sameContainer(row, label))
            continue;
        // The bottom edge is exclusive: a row from 90 to 110 misses a middle of 110.
        if (row.top > middle || middle >= row.top + row.height)
            continue; // not on its row
        const int rowRight = row.left + row.width;
        if (rowRight <= label.left && label.left - rowRight <= label.height
            && (!found.before || rowRight > found.before->left + found.before->width))
            found.before = &row;
        if (row.left >= right && row.left - right <= label.height && (!found.after || row.left < found.after->left))
            found.after = &row;
    }
    if (!found.before && !found.after)
        found.before = labelAbove(layout, label);
    return found;
}

} // namespace fr
