#pragma once

#include <gumbo.h>

#include <cstdint>
#include <optional>
#include <string_view>

#include "store/page_tree.h"

// What a page from outside keeps of the elements and attributes the parser reads (page_tree writes the
// rest): the text and layout elements pages and the editor use, their plain attributes, and the
// attributes that hold an address, each with what it is for.
namespace page_allowlist {

// What becomes of an element of the HTML namespace.
enum class Fate {
    Keep,    // written with the attributes of its group
    Unwrap,  // goes, its content stays
    Drop,    // goes with its content
};

// Groups of elements that take attributes beyond the common ones.
enum Group : uint32_t {
    kCommon = 1u << 0,
    kFont = 1u << 1,
    kTable = 1u << 2,
    kCell = 1u << 3,
    kRows = 1u << 4,
    kImage = 1u << 5,
    kAnchor = 1u << 6,
    kList = 1u << 7,
    kItem = 1u << 8,
    kRule = 1u << 9,
    kBody = 1u << 10,
    kMedia = 1u << 11,
    kSource = 1u << 12,
    kEdit = 1u << 13,
    kTime = 1u << 14,
    kDetails = 1u << 15,
    kSheet = 1u << 16,
    kRoot = 1u << 17,
    kNone = 1u << 18,  // elements that keep none but the common ones
};

struct Element {
    Fate fate;
    Group group = kNone;
};

Element ElementOf(GumboTag tag);

// Whether an attribute that holds no address is kept on an element of the group.
bool KeepsPlainAttribute(std::string_view name, Group group);

// The attribute of the element that holds an address, and what the address is for; nullopt for others.
std::optional<page_tree::AddressUse> AddressAttribute(GumboTag tag, std::string_view name);

// Elements that go leaving their content, and by which the parser places what they hold (the content of
// a button may hold a paragraph inside one, a marquee a link inside one...).
bool ShapesContent(GumboTag tag);

}  // namespace page_allowlist
