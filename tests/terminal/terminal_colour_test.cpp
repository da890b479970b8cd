#include <gtest/gtest.h>

#include <set>

#include "console/terminal_colour.hpp"

TEST(TerminalColour, PcColoursMapOntoTerminalNumbers) {
  const int expected[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};
  for (int pc = 0; pc < 16; ++pc) {
    SCOPED_TRACE(pc);
    EXPECT_EQ(terminal_colour(pc), expected[pc]);
  }
}

TEST(TerminalColour, DepthFollowsColoursAndPairs) {
  struct Row {
    const char* name;
    bool has;
    int colours, pairs;
    ColourDepth depth;
  };
  const Row rows[] = {
      {"no colour support", false, 256, 65536, ColourDepth::NONE},
      {"256 colours", true, 256, 65536, ColourDepth::SIXTEEN},
      {"16 colours", true, 16, 256, ColourDepth::SIXTEEN},
      {"16 colours, too few pairs", true, 16, 64, ColourDepth::EIGHT},
      {"8 colours", true, 8, 64, ColourDepth::EIGHT},
      {"8 colours, too few pairs", true, 8, 32, ColourDepth::NONE},
      {"monochrome", true, 2, 2, ColourDepth::NONE},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(choose_colour_depth(row.has, row.colours, row.pairs), row.depth);
  }
}

TEST(TerminalColour, StylesOfTheAttributesInUse) {
  struct Row {
    const char* name;
    std::uint8_t attribute;
    ColourDepth depth;
    TerminalStyle style;  // foreground, background, bold, blink, reverse
  };
  using D = ColourDepth;
  const Row rows[] = {
      {"white on blue, 16", 0x1F, D::SIXTEEN, {15, 4, false, false, false}},
      {"white on grey, 16", 0x7F, D::SIXTEEN, {15, 7, false, false, false}},
      {"black on grey, 16", 0x70, D::SIXTEEN, {0, 7, false, false, false}},
      {"black on brown, 16", 0x60, D::SIXTEEN, {0, 3, false, false, false}},
      {"white on red, 16", 0x4F, D::SIXTEEN, {15, 1, false, false, false}},
      {"black on cyan blinking, 16", 0xB0, D::SIXTEEN, {0, 6, false, true, false}},
      {"light blue on black, 16", 0x09, D::SIXTEEN, {12, 0, false, false, false}},
      {"white on blue, 8", 0x1F, D::EIGHT, {7, 4, true, false, false}},
      {"light red on black, 8", 0x0C, D::EIGHT, {1, 0, true, false, false}},
      {"light grey on black, 8", 0x07, D::EIGHT, {7, 0, false, false, false}},
      {"black on cyan blinking, 8", 0xB0, D::EIGHT, {0, 6, false, true, false}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(style_of_attribute(row.attribute, row.depth), row.style);
  }
}

TEST(TerminalColour, WithoutColourLightBackgroundsAreReversed) {
  struct Row {
    std::uint8_t attribute;
    bool reverse, bold, blink;
  };
  const Row rows[] = {
      {0x7F, true, true, false},  {0x70, true, false, false}, {0x30, true, false, false},
      {0x60, true, false, false}, {0xB0, true, false, true},  {0x1F, false, true, false},
      {0x4F, false, true, false}, {0x0F, false, true, false}, {0x10, false, false, false},
      {0x07, false, false, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(static_cast<int>(row.attribute));
    const TerminalStyle style = style_of_attribute(row.attribute, ColourDepth::NONE);
    EXPECT_EQ(style.reverse, row.reverse);
    EXPECT_EQ(style.bold, row.bold);
    EXPECT_EQ(style.blink, row.blink);
    EXPECT_EQ(colour_pair_of(style, ColourDepth::NONE), 0);
  }
}

TEST(TerminalColour, EveryColourCombinationHasItsOwnPair) {
  struct Depth {
    ColourDepth depth;
    int low, high;  // the pairs it may use
    std::size_t combinations;
  };
  const Depth depths[] = {{ColourDepth::SIXTEEN, 1, 128, 128}, {ColourDepth::EIGHT, 0, 63, 64}};
  for (const Depth& d : depths) {
    SCOPED_TRACE(static_cast<int>(d.depth));
    std::set<std::pair<int, int>> colours;
    std::set<int> pairs;
    for (int attribute = 0; attribute < 0x80; ++attribute) {
      const TerminalStyle style = style_of_attribute(static_cast<std::uint8_t>(attribute), d.depth);
      const int pair = colour_pair_of(style, d.depth);
      EXPECT_GE(pair, d.low);
      EXPECT_LE(pair, d.high);
      if (colours.insert({style.foreground, style.background}).second) {
        EXPECT_TRUE(pairs.insert(pair).second) << "pair " << pair << " shared";
      }
    }
    EXPECT_EQ(colours.size(), d.combinations);
  }
  // With 8 colours, pair 0 is the terminal's own light grey on black.
  EXPECT_EQ(colour_pair_of(style_of_attribute(0x07, ColourDepth::EIGHT), ColourDepth::EIGHT), 0);
}
