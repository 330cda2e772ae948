// Runs the block-at-a-time rewriting pass and the line at a time calls, each
// after its count of the lines, over arbitrary bytes, with arbitrary read
// sizes, one read or write failing and each way of making the block masks,
// and checks that both make the same calls in the same order, move the bar
// at the same points, count the same placeholders, fail at the same step,
// tally the input's lines alike and leave the same failure and warnings
// noted once the files are closed.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "base/byte_masks.h"
#include "files/file_calls.h"
#include "tests/support/pass_reference.h"
#include "tests/support/sample_profile.h"

namespace {

using zymro::macfix::reference::Files;
using zymro::macfix::reference::PassOnce;

void Check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 4) return 0;
  const std::size_t chunk = 1 + data[0] % 128;
  const int fail_read = data[1] % 8 == 0 ? 1 + data[2] % 40 : 0;
  const int fail_write = data[1] % 8 == 1 ? 1 + data[2] % 40 : 0;
  const auto kernel = static_cast<zymro::MaskKernel>(data[3] % 3);
  Files::input.assign(reinterpret_cast<const char*>(data + 4), size - 4);
  zymro::macfix::UserProfile profile = zymro::testing::SampleProfile();
  if (data[1] & 0x80) profile.FirstName = "";  // an empty answer: replacements may join bytes
  profile.Graphics = data[1] & 0x40 ? "N" : "Y";
  zymro::SetFileCalls(&zymro::macfix::reference::kFiles);
  zymro::UseMaskKernel(kernel);
  const auto line_at_a_time = PassOnce(false, profile, fail_read, fail_write, chunk);
  Check(PassOnce(true, profile, fail_read, fail_write, chunk) == line_at_a_time);
  zymro::UseMaskKernel(zymro::BestMaskKernel());
  zymro::SetFileCalls(nullptr);
  return 0;
}
