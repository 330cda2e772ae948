/*
 * Holds the identities of the open inputs in a fixed table and answers whether a device and inode
 * pair belongs to one of them or to a standard stream. CloseFile frees an input's entry, and
 * PrepareOutput asks both questions before it empties an output.
 */
#include "files/open_inputs.h"

#include <unistd.h>

#include "files/file_calls.h"

namespace zymro {
namespace {

// A null owner marks a free slot.
struct OpenInput {
  const void* owner = nullptr;
  dev_t device = 0;
  ino_t inode = 0;
  BoundedString<79> name;
};
OpenInput g_inputs[8];
// Whether this run reads standard input (a batch run's answers).
bool g_reads_standard_input = false;

// Either number being nonzero is enough: device 5 with inode 0 is known.
bool Known(dev_t device, ino_t inode) { return device != 0 || inode != 0; }

}  // namespace

// Clears only the owner; the old identity and name stay behind, so a search must test the owner
// first.
void ForgetOpenInput(const void* owner) {
  for (OpenInput& input : g_inputs)
    if (input.owner == owner) input.owner = nullptr;
}

void NoteOpenInput(const void* owner, dev_t device, ino_t inode, Text name) {
  // Comes before the identity check, so an owner whose new file is unknown does not keep its old
  // entry, and no owner holds two slots.
  ForgetOpenInput(owner);
  if (!Known(device, inode)) return;
  for (OpenInput& input : g_inputs) {
    if (input.owner == nullptr) {
      input = OpenInput{owner, device, inode, name};
      return;
    }
  }
}

void ForEachOpenInput(void (*visit)(const void* owner)) {
  for (const OpenInput& input : g_inputs)
    if (input.owner != nullptr) visit(input.owner);
}

// On false, name is left as it was.
bool FindOpenInput(dev_t device, ino_t inode, Text& name) {
  if (!Known(device, inode)) return false;
  for (const OpenInput& input : g_inputs) {
    if (input.owner != nullptr && input.device == device && input.inode == inode) {
      name = input.name;
      return true;
    }
  }
  return false;
}

void NoteStandardInputRead() { g_reads_standard_input = true; }

const char* StandardStreamOn(dev_t device, ino_t inode) {
  if (!Known(device, inode)) return nullptr;
  // The words for each combination: bit 0 standard input, bit 1 standard
  // output, bit 2 standard error.
  static const char* const kWords[] = {nullptr,
                                       "standard input",
                                       "standard output",
                                       "standard input and standard output",
                                       "standard error",
                                       "standard input and standard error",
                                       "standard output and standard error",
                                       "standard input, standard output and standard error"};
  int on = 0;
  static const int kStreams[] = {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO};
  for (const int fd : kStreams) {
    if (fd == STDIN_FILENO && !g_reads_standard_input) continue;
    struct stat info;
    // A closed stream fails fstat and is passed over.
    if (Calls().fstat(fd, &info) == 0 && Known(info.st_dev, info.st_ino) &&
        info.st_dev == device && info.st_ino == inode)
      on |= 1 << fd;
  }
  // With output and error both on the file, 2 | 4 gives word 6; no match gives word 0, null.
  return kWords[on];
}

void ResetOpenInputsForTest() {
  g_reads_standard_input = false;
  for (OpenInput& input : g_inputs) input = OpenInput{};
}

}  // namespace zymro
