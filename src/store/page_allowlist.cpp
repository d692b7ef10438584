/*
 * Decides what a page from outside keeps of the HTML tree the parser builds. ElementOf gives each
 * tag a fate (keep, unwrap or drop) and, for kept ones, a Group bit. KeepsPlainAttribute takes
 * that Group and checks an attribute name against a sorted table, keeping it when its bits include
 * kCommon or that group. AddressAttribute names the few tag and attribute pairs that hold an
 * address, with its use. ShapesContent flags tags that ElementOf unwraps but whose presence
 * changes where the parser places their content.
 */
#include "store/page_allowlist.h"

#include <algorithm>
#include <iterator>

namespace page_allowlist {

namespace {

// The attributes kept beside the address and style ones, with the groups that take each.
struct AttributeRule {
    // Compared byte for byte, so only a name spelled in exactly this case matches.
    std::string_view name;
    // Bits of Group: kCommon keeps the attribute on every element, and any other bit keeps it only
    // on elements of that group.
    uint32_t groups;
};

// No entry carries kNone or kRoot, so elements of those groups keep only the kCommon attributes.
// An entry added out of alphabetical order fails the static_assert below instead of going unfound
// at run time.
constexpr AttributeRule kAttributes[] = {
    {"abbr", kCell},
    {"align", kCommon},
    {"alink", kBody},
    {"alt", kImage},
    {"autoplay", kMedia},
    {"autostart", kMedia},
    {"axis", kCell},
    {"bgcolor", kCommon},
    {"bgproperties", kBody},
    {"border", kCommon},
    {"bordercolor", kTable | kCell | kRows},
    {"bordercolordark", kTable | kCell | kRows},
    {"bordercolorlight", kTable | kCell | kRows},
    {"bottommargin", kBody},
    {"cellpadding", kTable},
    {"cellspacing", kTable},
    {"char", kCell | kRows},
    {"charoff", kCell | kRows},
    {"class", kCommon},
    {"clear", kCommon},
    {"color", kCommon},
    {"cols", kTable},
    {"colspan", kCell},
    {"compact", kList},
    {"controls", kMedia},
    {"datetime", kEdit | kTime},
    {"dir", kCommon},
    {"face", kFont},
    {"frame", kTable},
    {"headers", kCell},
    {"height", kCommon},
    {"hspace", kImage | kMedia},
    {"id", kCommon},
    {"lang", kCommon},
    {"leftmargin", kBody},
    {"link", kBody},
    {"loop", kMedia},
    {"marginheight", kBody},
    {"marginwidth", kBody},
    {"media", kSheet | kSource},
    {"muted", kMedia},
    {"name", kAnchor | kImage},
    {"noshade", kRule},
    {"nowrap", kCommon},
    {"open", kDetails},
    {"reversed", kList},
    {"rightmargin", kBody},
    {"rowspan", kCell},
    {"rules", kTable},
    {"scope", kCell},
    {"size", kFont | kRule},
    {"span", kRows},
    {"start", kList},
    {"summary", kTable},
    {"text", kBody},
    {"title", kCommon},
    {"topmargin", kBody},
    {"type", kList | kItem | kMedia | kSource | kSheet},
    {"valign", kCommon},
    {"value", kItem | kTime},
    {"vlink", kBody},
    {"vspace", kImage | kMedia},
    {"width", kCommon},
};
// Looked up by halves.
static_assert(std::is_sorted(std::begin(kAttributes), std::end(kAttributes),
                             [](const AttributeRule& a, const AttributeRule& b) { return a.name < b.name; }));

}  // namespace

// Example: TD gives kCell, so "colspan" (kCell) is kept on it but "cellpadding" (kTable) is not.
Element ElementOf(GumboTag tag) {
    switch (tag) {
        case GUMBO_TAG_HTML:
            return {Fate::Keep, kRoot};
        case GUMBO_TAG_BODY:
            return {Fate::Keep, kBody};
        case GUMBO_TAG_FONT:
            return {Fate::Keep, kFont};
        case GUMBO_TAG_TABLE:
            return {Fate::Keep, kTable};
        case GUMBO_TAG_TD:
        case GUMBO_TAG_TH:
            return {Fate::Keep, kCell};
        case GUMBO_TAG_TR:
        case GUMBO_TAG_THEAD:
        case GUMBO_TAG_TBODY:
        case GUMBO_TAG_TFOOT:
        case GUMBO_TAG_COL:
        case GUMBO_TAG_COLGROUP:
            return {Fate::Keep, kRows};
        case GUMBO_TAG_IMG:
            return {Fate::Keep, kImage};
        case GUMBO_TAG_A:
            return {Fate::Keep, kAnchor};
        case GUMBO_TAG_OL:
        case GUMBO_TAG_UL:
            return {Fate::Keep, kList};
        case GUMBO_TAG_LI:
            return {Fate::Keep, kItem};
        case GUMBO_TAG_HR:
            return {Fate::Keep, kRule};
        case GUMBO_TAG_EMBED:
        case GUMBO_TAG_AUDIO:
        case GUMBO_TAG_VIDEO:
            return {Fate::Keep, kMedia};
        case GUMBO_TAG_SOURCE:
            return {Fate::Keep, kSource};
        case GUMBO_TAG_INS:
        case GUMBO_TAG_DEL:
            return {Fate::Keep, kEdit};
        case GUMBO_TAG_TIME:
        case GUMBO_TAG_DATA:
            return {Fate::Keep, kTime};
        case GUMBO_TAG_DETAILS:
            return {Fate::Keep, kDetails};
        case GUMBO_TAG_STYLE:
            return {Fate::Keep, kSheet};
        case GUMBO_TAG_HEAD:
        case GUMBO_TAG_TITLE:
        case GUMBO_TAG_META:
        case GUMBO_TAG_P:
        case GUMBO_TAG_DIV:
        case GUMBO_TAG_SPAN:
        case GUMBO_TAG_CENTER:
        case GUMBO_TAG_BLOCKQUOTE:
        case GUMBO_TAG_PRE:
        case GUMBO_TAG_ADDRESS:
        case GUMBO_TAG_H1:
        case GUMBO_TAG_H2:
        case GUMBO_TAG_H3:
        case GUMBO_TAG_H4:
        case GUMBO_TAG_H5:
        case GUMBO_TAG_H6:
        case GUMBO_TAG_BR:
        case GUMBO_TAG_WBR:
        case GUMBO_TAG_B:
        case GUMBO_TAG_I:
        case GUMBO_TAG_U:
        case GUMBO_TAG_S:
        case GUMBO_TAG_STRIKE:
        case GUMBO_TAG_EM:
        case GUMBO_TAG_STRONG:
        case GUMBO_TAG_SMALL:
        case GUMBO_TAG_BIG:
        case GUMBO_TAG_SUB:
        case GUMBO_TAG_SUP:
        case GUMBO_TAG_TT:
        case GUMBO_TAG_CODE:
        case GUMBO_TAG_KBD:
        case GUMBO_TAG_SAMP:
        case GUMBO_TAG_VAR:
        case GUMBO_TAG_CITE:
        case GUMBO_TAG_Q:
        case GUMBO_TAG_ABBR:
        case GUMBO_TAG_ACRONYM:
        case GUMBO_TAG_DFN:
        case GUMBO_TAG_MARK:
        case GUMBO_TAG_NOBR:
        case GUMBO_TAG_BDO:
        case GUMBO_TAG_BDI:
        case GUMBO_TAG_RUBY:
        case GUMBO_TAG_RT:
        case GUMBO_TAG_RP:
        case GUMBO_TAG_RB:
        case GUMBO_TAG_RTC:
        case GUMBO_TAG_DL:
        case GUMBO_TAG_DT:
        case GUMBO_TAG_DD:
        case GUMBO_TAG_DIR:
        case GUMBO_TAG_MENU:
        case GUMBO_TAG_CAPTION:
        case GUMBO_TAG_ARTICLE:
        case GUMBO_TAG_SECTION:
        case GUMBO_TAG_HEADER:
        case GUMBO_TAG_FOOTER:
        case GUMBO_TAG_NAV:
        case GUMBO_TAG_ASIDE:
        case GUMBO_TAG_MAIN:
        case GUMBO_TAG_FIGURE:
        case GUMBO_TAG_FIGCAPTION:
        case GUMBO_TAG_HGROUP:
        case GUMBO_TAG_SUMMARY:
            // Kept with no group of their own: only entries marked kCommon, such as "class" or
            // "title", survive on them.
            return {Fate::Keep, kNone};
        // What runs, loads, frames another document or is the fallback of one, with all it holds.
        case GUMBO_TAG_SCRIPT:
        case GUMBO_TAG_NOSCRIPT:
        case GUMBO_TAG_TEMPLATE:
        case GUMBO_TAG_IFRAME:
        case GUMBO_TAG_FRAME:
        case GUMBO_TAG_FRAMESET:
        case GUMBO_TAG_NOFRAMES:
        case GUMBO_TAG_NOEMBED:
        case GUMBO_TAG_OBJECT:
        case GUMBO_TAG_APPLET:
        case GUMBO_TAG_PARAM:
        case GUMBO_TAG_BASE:
        case GUMBO_TAG_LINK:
        case GUMBO_TAG_TRACK:
        case GUMBO_TAG_BGSOUND:
        case GUMBO_TAG_INPUT:
        case GUMBO_TAG_KEYGEN:
        case GUMBO_TAG_ISINDEX:
        case GUMBO_TAG_MENUITEM:
        case GUMBO_TAG_AREA:
        case GUMBO_TAG_IMAGE:
        case GUMBO_TAG_MATH:
        case GUMBO_TAG_SVG:
            // The group is left at its default, kNone.
            return {Fate::Drop};
        default:
            // Every tag not named above, including ones the parser does not know, loses its tags
            // but keeps its content.
            return {Fate::Unwrap};
    }
}

// A lower-bound search over the sorted table, followed by an exact match and a group test.
// Example: "face" with kTable finds its entry, but kFont & (kCommon | kTable) is 0, so it is
// dropped. "color" is kept on any group through kCommon.
bool KeepsPlainAttribute(std::string_view name, Group group) {
    // An empty or unlisted name ends on the first entry not below it, or past the end, and then
    // fails the equality test.
    size_t low = 0;
    size_t high = std::size(kAttributes);
    while (low < high) {
        const size_t mid = (low + high) / 2;
        // Moving low past every smaller name leaves low on the first entry whose name is not
        // smaller than the one sought.
        if (kAttributes[mid].name < name)
            low = mid + 1;
        else
            high = mid;
    }
    // The bound check comes first because a name above "width" leaves low equal to the table's
    // size.
    return low < std::size(kAttributes) && kAttributes[low].name == name &&
           (kAttributes[low].groups & (kCommon | group)) != 0;
}

// The attribute of the element that holds an address, and what the address is for.
std::optional<page_tree::AddressUse> AddressAttribute(GumboTag tag, std::string_view name) {
    // Each name counts for a few tags only: "href" on an img, or "background" on a div, falls
    // through to nullopt.
    if (name == "href") {
        if (tag == GUMBO_TAG_A) return page_tree::AddressUse::Link;
    } else if (name == "src") {
        if (tag == GUMBO_TAG_IMG) return page_tree::AddressUse::Picture;
        if (tag == GUMBO_TAG_EMBED || tag == GUMBO_TAG_AUDIO || tag == GUMBO_TAG_VIDEO ||
            tag == GUMBO_TAG_SOURCE)
            return page_tree::AddressUse::Medium;
    } else if (name == "background") {
        // Only the body and the table parts listed here take a background address. A col or
        // colgroup does not, although ElementOf keeps them in kRows.
        switch (tag) {
            case GUMBO_TAG_BODY:
            case GUMBO_TAG_TABLE:
            case GUMBO_TAG_THEAD:
            case GUMBO_TAG_TBODY:
            case GUMBO_TAG_TFOOT:
            case GUMBO_TAG_TR:
            case GUMBO_TAG_TD:
            case GUMBO_TAG_TH:
                return page_tree::AddressUse::Background;
            default:
                break;
        }
    }
    // Reached for any other name, and for a known name on a tag not listed for it.
    return std::nullopt;
}

// None of these tags is named in ElementOf, so its default unwraps them. This list marks which of
// those unwrapped tags still change how their content was placed.
bool ShapesContent(GumboTag tag) {
    switch (tag) {
        case GUMBO_TAG_BUTTON:
        case GUMBO_TAG_FIELDSET:
        case GUMBO_TAG_FORM:
        case GUMBO_TAG_LISTING:
        case GUMBO_TAG_MARQUEE:
        case GUMBO_TAG_PLAINTEXT:
        case GUMBO_TAG_SELECT:
        case GUMBO_TAG_TEXTAREA:
        case GUMBO_TAG_XMP:
        case GUMBO_TAG_OPTION:
        case GUMBO_TAG_OPTGROUP:
            return true;
        default:
            return false;
    }
}

}  // namespace page_allowlist
