/*
 * Keeps the open inputs in a fixed table shared by the whole process, where a null owner marks a
 * free slot. Noting an input takes the first free slot, and finding one scans for its identity.
 */
#include "files/open_inputs.h"

namespace zymro {
namespace {

struct OpenInput {
  const void* owner = nullptr;
  dev_t device = 0;
  ino_t inode = 0;
  BoundedString<79> name;
};
OpenInput g_inputs[8];

bool Known(dev_t device, ino_t inode) { return device != 0 || inode != 0; }

}  // namespace

void ForgetOpenInput(const void* owner) {
  for (OpenInput& input : g_inputs)
    if (input.owner == owner) input.owner = nullptr;
}

void NoteOpenInput(const void* owner, dev_t device, ino_t inode, Text name) {
  // Done before the identity check, so an unknown file still drops the owner's old entry.
  ForgetOpenInput(owner);
  if (!Known(device, inode)) return;
  for (OpenInput& input : g_inputs) {
    if (input.owner == nullptr) {
      input = OpenInput{owner, device, inode, name};
      return;
    }
  }
}

bool FindOpenInput(dev_t device, ino_t inode, Text& name) {
  if (!Known(device, inode)) return false;
  for (const OpenInput& input : g_inputs) {
    // Forgetting clears only the owner, so a free slot may still hold an old identity.
    if (input.owner != nullptr && input.device == device && input.inode == inode) {
      name = input.name;
      return true;
    }
  }
  return false;
}

void ResetOpenInputsForTest() {
  for (OpenInput& input : g_inputs) input = OpenInput{};
}

}  // namespace zymro
