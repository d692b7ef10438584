#pragma once

#include <gumbo.h>

#include <vector>

// A page written from a parsed tree reads back as the same tree only where the tree is one the parser
// itself could have built from such tags. A tree it built from broken tags, or one left by elements that
// went, may hold what the parser never builds from clean ones (a paragraph inside a paragraph, a list item
// inside another, a link inside a link, content inside a table where none may stand): written out, those
// tags read as another tree. This follows what a written page holds open, as its reader would, to tell
// when the page must be read once more.
namespace page_rereading {

// Whether the parser made or moved the node against what the tags said (a paragraph from a stray end
// tag, a formatting element opened again or moved, text moved out of a table): written as it stands,
// the node may read as another tree.
bool PlacedAgainstItsTags(const GumboNode& node);

class OpenElements {
public:
    // quirks: the page is read in quirks mode (where a table does not end a paragraph).
    explicit OpenElements(bool quirks) : quirks_(quirks) {}

    // Whether a start tag of the element, written now, would be read as ending or moving what is open.
    bool StartMoves(GumboTag tag) const;
    // Whether text that is not blank, written now, would be moved out of a table.
    bool TextMoves() const;

    void Open(GumboTag tag) { open_.push_back(tag); }
    void Close() {
        if (!open_.empty()) open_.pop_back();
    }

private:
    bool InScope(GumboTag target, GumboTag extraBoundary) const;
    bool OpenAmongListItems(GumboTag a, GumboTag b) const;
    bool LinkOpen() const;

    std::vector<GumboTag> open_;
    bool quirks_;
};

}  // namespace page_rereading
