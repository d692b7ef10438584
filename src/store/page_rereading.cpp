#include "store/page_rereading.h"

#include "store/page_tag_kinds.h"

namespace page_rereading {

namespace {

bool IsHeading(GumboTag tag) {
    return tag == GUMBO_TAG_H1 || tag == GUMBO_TAG_H2 || tag == GUMBO_TAG_H3 || tag == GUMBO_TAG_H4 ||
           tag == GUMBO_TAG_H5 || tag == GUMBO_TAG_H6;
}

// What ends an element searched for in the default scope.
bool IsScopeBoundary(GumboTag tag) {
    switch (tag) {
        case GUMBO_TAG_HTML:
        case GUMBO_TAG_TABLE:
        case GUMBO_TAG_TD:
        case GUMBO_TAG_TH:
        case GUMBO_TAG_CAPTION:
        case GUMBO_TAG_MARQUEE:
        case GUMBO_TAG_OBJECT:
        case GUMBO_TAG_APPLET:
        case GUMBO_TAG_TEMPLATE:
            return true;
        default:
            return false;
    }
}

// Start tags that end an open paragraph.
bool EndsParagraph(GumboTag tag, bool quirks) {
    return tag == GUMBO_TAG_TABLE ? !quirks : page_tag_kinds::ClosesParagraph(tag);
}

// Elements after which the search for an open list item stops: the special ones but address, div, p.
bool StopsListItemSearch(GumboTag tag) {
    if (page_tag_kinds::IsFormatting(tag)) return false;
    switch (tag) {
        case GUMBO_TAG_ADDRESS:
        case GUMBO_TAG_DIV:
        case GUMBO_TAG_P:
        case GUMBO_TAG_LI:
        case GUMBO_TAG_DD:
        case GUMBO_TAG_DT:
        // Phrase elements are no special ones.
        case GUMBO_TAG_SPAN:
        case GUMBO_TAG_SUB:
        case GUMBO_TAG_SUP:
        case GUMBO_TAG_ABBR:
        case GUMBO_TAG_ACRONYM:
        case GUMBO_TAG_BDI:
        case GUMBO_TAG_BDO:
        case GUMBO_TAG_CITE:
        case GUMBO_TAG_DATA:
        case GUMBO_TAG_DFN:
        case GUMBO_TAG_INS:
        case GUMBO_TAG_DEL:
        case GUMBO_TAG_KBD:
        case GUMBO_TAG_MARK:
        case GUMBO_TAG_Q:
        case GUMBO_TAG_RUBY:
        case GUMBO_TAG_RB:
        case GUMBO_TAG_RP:
        case GUMBO_TAG_RT:
        case GUMBO_TAG_RTC:
        case GUMBO_TAG_SAMP:
        case GUMBO_TAG_TIME:
        case GUMBO_TAG_VAR:
        case GUMBO_TAG_AUDIO:
        case GUMBO_TAG_VIDEO:
        case GUMBO_TAG_UNKNOWN:
        // Nor, to this parser, is main.
        case GUMBO_TAG_MAIN:
            return false;
        default:
            return true;
    }
}

// Elements the parser closes, when it must, without their end tags ("generate implied end tags").
bool EndsImplied(GumboTag tag) {
    switch (tag) {
        case GUMBO_TAG_DD:
        case GUMBO_TAG_DT:
        case GUMBO_TAG_LI:
        case GUMBO_TAG_OPTGROUP:
        case GUMBO_TAG_OPTION:
        case GUMBO_TAG_P:
        case GUMBO_TAG_RB:
        case GUMBO_TAG_RP:
        case GUMBO_TAG_RT:
        case GUMBO_TAG_RTC:
            return true;
        default:
            return false;
    }
}

bool IsTableContext(GumboTag tag) {
    return tag == GUMBO_TAG_TABLE || tag == GUMBO_TAG_TBODY || tag == GUMBO_TAG_THEAD ||
           tag == GUMBO_TAG_TFOOT || tag == GUMBO_TAG_TR;
}

}  // namespace

bool PlacedAgainstItsTags(const GumboNode& node) {
    constexpr int kMoved = GUMBO_INSERTION_CONVERTED_FROM_END_TAG |
                           GUMBO_INSERTION_RECONSTRUCTED_FORMATTING_ELEMENT |
                           GUMBO_INSERTION_ADOPTION_AGENCY_CLONED | GUMBO_INSERTION_ADOPTION_AGENCY_MOVED |
                           GUMBO_INSERTION_FOSTER_PARENTED;
    if (node.parse_flags & kMoved) return true;
    if (!(node.parse_flags & GUMBO_INSERTION_IMPLIED) || node.type != GUMBO_NODE_ELEMENT) return false;
    switch (node.v.element.tag) {
        case GUMBO_TAG_HTML:
        case GUMBO_TAG_HEAD:
        case GUMBO_TAG_BODY:
        case GUMBO_TAG_TBODY:
        case GUMBO_TAG_TR:
        case GUMBO_TAG_COLGROUP:
            return false;
        default:
            return true;
    }
}

bool OpenElements::InScope(GumboTag target, GumboTag extraBoundary) const {
    for (auto it = open_.rbegin(); it != open_.rend(); ++it) {
        if (*it == target) return true;
        if (IsScopeBoundary(*it) || *it == extraBoundary) return false;
    }
    return false;
}

bool OpenElements::OpenAmongListItems(GumboTag a, GumboTag b) const {
    for (auto it = open_.rbegin(); it != open_.rend(); ++it) {
        if (*it == a || *it == b) return true;
        if (StopsListItemSearch(*it)) return false;
    }
    return false;
}

bool OpenElements::LinkOpen() const {
    for (auto it = open_.rbegin(); it != open_.rend(); ++it) {
        if (*it == GUMBO_TAG_A) return true;
        if (*it == GUMBO_TAG_TD || *it == GUMBO_TAG_TH || *it == GUMBO_TAG_CAPTION) return false;
    }
    return false;
}

bool OpenElements::StartMoves(GumboTag tag) const {
    const GumboTag current = open_.empty() ? GUMBO_TAG_BODY : open_.back();
    // In a table only its parts (and style sheets) stay where they are written; anything else is moved
    // in front of it. A table part anywhere else is no part.
    if (IsTableContext(current) && !page_tag_kinds::IsTablePart(tag) && tag != GUMBO_TAG_STYLE) return true;
    if (page_tag_kinds::IsTablePart(tag) && !IsTableContext(current) &&
        !(tag == GUMBO_TAG_COL && current == GUMBO_TAG_COLGROUP))
        return true;
    if (EndsParagraph(tag, quirks_) && InScope(GUMBO_TAG_P, GUMBO_TAG_BUTTON)) return true;
    if (tag == GUMBO_TAG_LI && OpenAmongListItems(GUMBO_TAG_LI, GUMBO_TAG_LI)) return true;
    if ((tag == GUMBO_TAG_DD || tag == GUMBO_TAG_DT) && OpenAmongListItems(GUMBO_TAG_DD, GUMBO_TAG_DT))
        return true;
    if (IsHeading(tag) && IsHeading(current)) return true;
    if (tag == GUMBO_TAG_A && LinkOpen()) return true;
    if (tag == GUMBO_TAG_NOBR && InScope(GUMBO_TAG_NOBR, GUMBO_TAG_UNKNOWN)) return true;
    // A ruby's parts end what is open inside the ruby (an annotation inside another, placed there from a
    // table, is no longer one).
    if ((tag == GUMBO_TAG_RB || tag == GUMBO_TAG_RTC || tag == GUMBO_TAG_RP || tag == GUMBO_TAG_RT) &&
        EndsImplied(current) && !(current == GUMBO_TAG_RTC && (tag == GUMBO_TAG_RP || tag == GUMBO_TAG_RT)) &&
        InScope(GUMBO_TAG_RUBY, GUMBO_TAG_UNKNOWN))
        return true;
    return false;
}

bool OpenElements::TextMoves() const {
    return !open_.empty() && IsTableContext(open_.back());
}

}  // namespace page_rereading
