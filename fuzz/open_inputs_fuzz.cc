// Notes, forgets and looks up open inputs by identity in any order and checks
// the table against a plain model: each owner keeps one input, the newest it
// noted; at most eight are kept, a ninth not; the identity 0, 0 (an unknown
// file) is never kept; a lookup finds the name of an input kept with that
// identity, and nothing when none is. And which of standard output and
// standard error write to a file of an identity, through a made-up fstat:
// the one, the other, both or neither in words, never for an unknown
// identity or a stream fstat fails on.
//
// The input: steps of four bytes: what (bits 0-1: 0 note, 1 forget, 2 look
// up, 3 ask for the standard streams) and whose (bits 2-5: one of 16 owners;
// for the streams, bits 2-3 and 4-5 the inode standard output and standard
// error are on, 3 for an fstat that fails), the device (0 to 3), the inode
// (0 to 3), and a byte that makes the name.
#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <tuple>

#include "base/bounded_string.h"
#include "files/file_calls.h"
#include "files/open_inputs.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

// The identities standard output and standard error are on; inode 3 for a
// stream fstat fails on. Every other handle is a file of unknown identity.
int g_stream_inode[3] = {};

int MadeUpFstat(int fd, struct stat* info) {
  *info = {};
  if (fd != 1 && fd != 2) return 0;
  if (g_stream_inode[fd] == 3) {
    errno = EBADF;
    return -1;
  }
  info->st_dev = 1;
  info->st_ino = static_cast<ino_t>(g_stream_inode[fd]);
  return 0;
}

struct Kept {
  dev_t device;
  ino_t inode;
  std::string name;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const int kOwners[16] = {};
  zymro::ResetOpenInputsForTest();
  std::map<int, Kept> model;
  for (std::size_t at = 0; at + 4 <= size; at += 4) {
    const int what = data[at] & 3;
    const int owner = (data[at] >> 2) & 15;
    const auto device = static_cast<dev_t>(data[at + 1] & 3);
    const auto inode = static_cast<ino_t>(data[at + 2] & 3);
    const std::string name = "ZYMRO" + std::to_string(data[at + 3]) + ".MAC";
    if (what == 0) {
      zymro::NoteOpenInput(&kOwners[owner], device, inode, zymro::Text(name.c_str()));
      model.erase(owner);
      if ((device != 0 || inode != 0) && model.size() < 8) model[owner] = Kept{device, inode, name};
    } else if (what == 1) {
      zymro::ForgetOpenInput(&kOwners[owner]);
      model.erase(owner);
    } else if (what == 3) {
      g_stream_inode[1] = owner & 3;
      g_stream_inode[2] = owner >> 2;
      zymro::FileCalls calls;
      calls.fstat = MadeUpFstat;
      zymro::SetFileCalls(&calls);
      const char* words = zymro::StandardStreamOn(device, inode);
      zymro::SetFileCalls(nullptr);
      const bool known = device != 0 || inode != 0;
      const bool out = known && device == 1 && g_stream_inode[1] != 3 &&
                       inode == static_cast<ino_t>(g_stream_inode[1]);
      const bool err = known && device == 1 && g_stream_inode[2] != 3 &&
                       inode == static_cast<ino_t>(g_stream_inode[2]);
      const char* expected = out && err ? "standard output and standard error"
                             : out      ? "standard output"
                             : err      ? "standard error"
                                        : nullptr;
      Check(expected == nullptr ? words == nullptr
                                : words != nullptr && std::string(words) == expected);
    } else {
      std::set<std::string> names;
      for (const auto& [whose, kept] : model)
        if (kept.device == device && kept.inode == inode) names.insert(kept.name);
      zymro::Text found;
      const bool any = zymro::FindOpenInput(device, inode, found);
      Check(any == !names.empty());
      if (any)
        Check(names.count(std::string(reinterpret_cast<const char*>(found.data()),
                                      static_cast<std::size_t>(found.length()))) == 1);
    }
  }
  return 0;
}
