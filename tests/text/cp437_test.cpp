/*
 * Checks code page 437 conversion to Unicode and back.
 */
#include "text/cp437.hpp"

#include <gtest/gtest.h>

TEST(Cp437, TableAndReverse) {
  EXPECT_EQ(cp437_to_unicode(0xB0), U'\u2591');
  EXPECT_EQ(cp437_to_unicode(0xDA), U'\u250C');
  EXPECT_EQ(cp437_to_unicode(0x82), U'\u00E9');
  EXPECT_EQ(cp437_to_unicode(0x00), U' ');
  EXPECT_EQ(unicode_to_cp437(U'\u00E9'), 0x82);
  EXPECT_EQ(unicode_to_cp437(U'A'), 'A');
  EXPECT_EQ(unicode_to_cp437(U'\u4E00'), -1);
  // The round trip fails if two upper bytes share one character.
  for (int b = 0x80; b < 256; ++b) EXPECT_EQ(unicode_to_cp437(cp437_to_unicode(b)), b) << b;
}
