#pragma once

#include <QStringView>

// What the page reader takes. The standard's tree builder looks through the open elements for most tags,
// so its work grows with the page's nesting times its tags, and it compares each attribute of a tag with
// the ones before: a page of a hundred thousand nested elements, or one tag of a hundred thousand
// attributes, would keep it busy for minutes. The engine itself stops nesting at 512.
//
// The page's nesting is judged before it is parsed, by following its tags as the tree builder would
// open and close them, keeping open what it cannot tell the builder closes; past foreign content, a select, a
// template, plain text or a frameset for the body (an icon or a list of options that closes simply apart)
// every start tag counts as one more open element. Behind the walk the parse has a memory and a time of its
// own (page_tree.cpp). The judgement only decides whether the page is parsed at all (a page that is not
// keeps its text alone), never what a parsed page keeps.
namespace page_tree_limits {

constexpr int kMaxDepth = 512;
constexpr qsizetype kMaxChars = 16 * 1024 * 1024;
constexpr qsizetype kMaxTags = 100000;
constexpr int kMaxAttributes = 256;

// Whether the reader takes the page: not larger, not deeper, with no tag holding more attributes
// than above.
bool Takes(QStringView html);

}  // namespace page_tree_limits
