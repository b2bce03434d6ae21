/*
 * Checks that text survives gzip compression unchanged and that damaged input yields no value and
 * a logged error.
 */
#include "core/string_compress.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/engine/log.h"

namespace core {
namespace {

TEST(StringCompressTest, RoundTrips) {
  // The last text gives its length of 10 explicitly, because building it from the literal alone
  // would stop at the embedded zero.
  const std::string texts[] = {"", "a", "Привет, гонщик! 🏁", std::string(100000, 'x'),
                               std::string("nul\0inside", 10)};
  for (const std::string& s : texts) {
    const std::vector<std::uint8_t> zipped = StringCompress::Zip(s);
    ASSERT_GE(zipped.size(), 18u);  // header and trailer at the least
    // These two bytes are the gzip signature.
    EXPECT_EQ(zipped[0], 0x1f);
    EXPECT_EQ(zipped[1], 0x8b);
    EXPECT_EQ(StringCompress::Unzip(zipped), s);
  }
}

TEST(StringCompressTest, CorruptOrTruncatedStreamIsRefused) {
  std::vector<std::uint8_t> zipped = StringCompress::Zip("some text that is long enough to matter");
  // The gzip trailer is 8 bytes long, so cutting 6 leaves the compressed data whole and just 2
  // trailer bytes.
  std::vector<std::uint8_t> truncated(zipped.begin(), zipped.end() - 6);
  std::vector<std::uint8_t> flipped = zipped;
  // The checksum fills the first four trailer bytes, so this flips its last byte and leaves the
  // length field intact.
  flipped[flipped.size() - 5] ^= 0xFF;  // inside the length/checksum trailer
  std::vector<std::uint8_t> not_gzip{'h', 'e', 'l', 'l', 'o'};
  for (const auto& bad : {truncated, flipped, not_gzip, std::vector<std::uint8_t>{}}) {
    platform::engine::LogCapture capture;
    EXPECT_EQ(StringCompress::Unzip(bad), std::nullopt);
    EXPECT_TRUE(capture.Contains(platform::engine::LogLevel::Error, "gzip"));
  }
}

}  // namespace
}  // namespace core
