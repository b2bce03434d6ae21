/*
 * Decodes generated PNG and JPEG bytes into four-channel pixels and checks size and colour, then
 * feeds in input that must be refused. A refusal gives a null texture and puts the reason in the
 * optional error string.
 */
#include "platform/engine/texture.h"

#include <gtest/gtest.h>

#include "support/image_files.h"

namespace {

using platform::engine::Texture;

TEST(TextureTest, DecodesPngIntoRgbaRowsTopToBottom) {
  auto png = test_support::MakePng(3, 2);
  auto texture = Texture::Decode(png);
  ASSERT_NE(texture, nullptr);
  EXPECT_EQ(texture->Width(), 3);
  EXPECT_EQ(texture->Height(), 2);
  EXPECT_EQ(texture->Pixels().size(), 3u * 2u * 4u);
  // Red is in the highest byte and alpha in the lowest: 0x0000C8FF is red 0, green 0, blue 200,
  // fully opaque.
  EXPECT_EQ(texture->GetPixel(0, 0), 0x0000C8FFu);
  EXPECT_EQ(texture->GetPixel(2, 1), 0x2010C8FFu);
  // Column 3 is outside a width of 3. It must give 0 and not run on into the next row.
  EXPECT_EQ(texture->GetPixel(3, 0), 0u);
}

TEST(TextureTest, DecodesJpegToFourChannels) {
  auto jpeg = test_support::MakeJpeg(8, 8);
  auto texture = Texture::Decode(jpeg);
  ASSERT_NE(texture, nullptr);
  EXPECT_EQ(texture->Width(), 8);
  EXPECT_EQ(texture->Pixels().size(), 8u * 8u * 4u);
  EXPECT_EQ(texture->GetPixel(0, 0) & 0xFFu, 0xFFu);  // opaque
}

TEST(TextureTest, RefusesWhatIsNotAWholePicture) {
  auto png = test_support::MakePng(4, 4);
  std::vector<std::uint8_t> truncated(png.begin(), png.begin() + static_cast<long>(png.size() / 2));
  std::vector<std::uint8_t> text{'<', 'h', 't', 'm', 'l', '>'};
  // A GIF header: a format we do not decode.
  std::vector<std::uint8_t> gif{'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0};
  for (const auto& bytes : {std::vector<std::uint8_t>{}, truncated, text, gif}) {
    // A new string for every input, so a message from an earlier one cannot satisfy the check.
    std::string error;
    EXPECT_EQ(Texture::Decode(bytes, &error), nullptr);
    EXPECT_FALSE(error.empty());
  }
}

TEST(TextureTest, RefusesPicturesLargerThanTheLimitBeforeDecoding) {
  auto wide = test_support::MakePng(Texture::kMaxDimension + 1, 1);
  std::string error;
  EXPECT_EQ(Texture::Decode(wide, &error), nullptr);
  EXPECT_NE(error.find("too large"), std::string::npos);
  // Exactly at the limit is still accepted; one pixel more is not.
  EXPECT_NE(Texture::Decode(test_support::MakePng(Texture::kMaxDimension, 1)), nullptr);
}

}  // namespace
