// Rewrites arbitrary macro lines with arbitrary (but well-formed) answers,
// under each kernel of the byte masks, and checks that the result is the
// plain model's (rewrite_reference.h), byte for byte.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/byte_masks.h"
#include "macfix/rewrite.h"
#include "tests/support/rewrite_line.h"
#include "tests/support/rewrite_reference.h"

namespace {

using zymro::String255;
using zymro::Text;

// Takes the next field from the input: a length byte, then that many bytes.
String255 Take(const std::uint8_t*& data, std::size_t& size, int fixed_length = -1) {
  int length = fixed_length;
  if (length < 0) {
    if (size == 0) return String255();
    length = *data++ % 40;
    --size;
  }
  String255 field;
  for (int i = 0; i < length; ++i) {
    if (size > 0) {
      field.Append(*data++);
      --size;
    } else {
      field.Append('0');
    }
  }
  return field;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The first byte picks the kernel that finds the scanned bytes (one the
  // processor lacks gives the best it has).
  if (size == 0) return 0;
  zymro::UseMaskKernel(static_cast<zymro::MaskKernel>(*data++ % 3));
  --size;
  zymro::macfix::UserProfile profile;
  profile.FirstName = Take(data, size);
  profile.LastName = Take(data, size);
  profile.City = Take(data, size);
  profile.State = Take(data, size);
  profile.UploadPath = Take(data, size);
  profile.CapturePath = Take(data, size);
  profile.Phone = Take(data, size, 10);
  profile.BirthDate = Take(data, size, 6);
  profile.Graphics = size > 0 && (*data & 1) ? "Y" : "N";

  const std::string plain(reinterpret_cast<const char*>(data), size < 255 ? size : 255);
  String255 line(Text(data, static_cast<int>(plain.size())));
  zymro::macfix::RewriteMacroLine(line, profile);
  if (zymro::macfix::reference::AsString(line) != zymro::macfix::reference::RewriteMacroLine(plain, profile))
    std::abort();
  return 0;
}
