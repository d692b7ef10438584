#pragma once

// What a run killed in the middle of an operation leaves behind, taken away when the program starts
// (by the copy that holds the book folder's lock): work files beside the packages it wrote, the
// download's staging file, the e-book's work folders, the private copies of imports and of the files
// looked at before they are taken in (in the temporary folder) and fetched help books; and a help
// update that had taken the old help branch out without merging the new one gets the old one back, and
// pages cut before a command changed the tree are cut again.
void RemoveKilledRunLeftovers();
