#pragma once

#include <QString>

// Proofs that a page's text is the page reader's own writing, so that it need not be read again before
// it is printed. A proof is a digest of the text keyed by this installation's own secret (kept in its
// settings, never in a book) and by the reader's edition, noted in a file beside the book files: a text
// or a proof from anywhere else, or from an earlier edition of the reader, proves nothing. Only a text
// that names no picture by placeholder gets one: those need their addresses written for the temp folder,
// which only a reading does. Safe to call from any thread.
namespace page_proofs {

// Notes that the text (unscrambled) is the reader's writing, read back unchanged.
void Record(const QString& text);

// Notes the text (unscrambled) as the reader's writing when a reading leaves it unchanged: for a page
// stored by anyone, which may be the reader's writing or not.
void Prove(const QString& text);

// Whether the text was noted so for the book in the book folder.
bool Known(const QString& text);

// Whether a text may get a proof at all: it names no picture by placeholder.
bool Provable(const QString& text);

}  // namespace page_proofs
