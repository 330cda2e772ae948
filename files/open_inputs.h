// The files open for reading, so that none of them is emptied for writing
// under another name (a link to an input, say). Each is kept by its identity
// (device and inode) and its name; the owner only tells whose entry it is.
// The identity 0, 0 stands for an unknown file and is never kept.
#pragma once

#include <sys/types.h>

#include "base/bounded_string.h"

namespace zymro {

// Keeps the owner's input, in place of the one it had. At most eight are
// kept; a ninth is not.
void NoteOpenInput(const void* owner, dev_t device, ino_t inode, Text name);
void ForgetOpenInput(const void* owner);
// Calls visit with the owner of each input kept, in the order they were kept.
void ForEachOpenInput(void (*visit)(const void* owner));
// The name of the open input with this identity; false when there is none.
bool FindOpenInput(dev_t device, ino_t inode, Text& name);

// The run reads standard input (a batch run's answers): from now on an
// output that is standard input is refused too, as it would be emptied
// before it is read. A run that reads nothing from it may write there.
void NoteStandardInputRead();

// Which of standard output and standard error (and standard input, once it
// is read) are the file with this identity, in words ("standard error",
// "standard output and standard error"), so that an output that is also one
// of them is refused before it is emptied; null when none is, or the
// identity is unknown.
const char* StandardStreamOn(dev_t device, ino_t inode);

// Tests only: forgets every input, and that standard input is read, as at
// the start of the process, whatever an earlier test left.
void ResetOpenInputsForTest();

}  // namespace zymro
