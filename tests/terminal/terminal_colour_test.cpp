/*
 * Pins down, table by table, how PC text attributes become terminal colours and flags: the colour
 * numbering, the depth chosen from what a terminal reports, and the style of an attribute at each
 * depth. The rows do not depend on each other, and the trace names the one that failed.
 */
#include <gtest/gtest.h>

#include "terminal/terminal_colour.hpp"

TEST(TerminalColour, PcColoursMapOntoTerminalNumbers) {
  // The PC has blue in bit 0 and red in bit 2, the terminal the reverse; green and the bright bit
  // keep their places. So 1 becomes 4, 3 becomes 6 and 9 becomes 12.
  const int expected[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};
  for (int pc = 0; pc < 16; ++pc) {
    SCOPED_TRACE(pc);
    EXPECT_EQ(terminal_colour(pc), expected[pc]);
  }
}

TEST(TerminalColour, DepthFollowsTheColourCount) {
  struct Row {
    const char* name;
    bool sets_colours;
    int colours;
    ColourDepth depth;
  };
  // Being unable to set colours outweighs any count, and 256 colours still give sixteen.
  const Row rows[] = {
      {"cannot set colours", false, 256, ColourDepth::NONE},
      {"256 colours", true, 256, ColourDepth::SIXTEEN},
      {"16 colours", true, 16, ColourDepth::SIXTEEN},
      {"8 colours", true, 8, ColourDepth::EIGHT},
      {"monochrome", true, 2, ColourDepth::NONE},
      {"no colour count", true, -1, ColourDepth::NONE},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(choose_colour_depth(row.sets_colours, row.colours), row.depth);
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
  // The low four bits are the foreground, the next three the background and the top bit blink:
  // 0xB0 is black on PC colour 3, terminal colour 6, blinking. With eight colours a bright
  // foreground becomes its dark one plus bold, so 0x1F gives 7 with bold instead of 15.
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
  // Backgrounds 3, 6 and 7 are reversed, while 0, 1 and 4 are not. Bold follows the foreground's
  // bright bit and blink the top bit, reversed or not: 0x7F is both reversed and bold.
  const Row rows[] = {
      {0x7F, true, true, false},  {0x70, true, false, false}, {0x30, true, false, false},
      {0x60, true, false, false}, {0xB0, true, false, true},  {0x1F, false, true, false},
      {0x4F, false, true, false}, {0x0F, false, true, false}, {0x10, false, false, false},
      {0x07, false, false, false},
  };
  for (const Row& row : rows) {
    // The cast makes the trace print a number, since a std::uint8_t would be streamed as a
    // character.
    SCOPED_TRACE(static_cast<int>(row.attribute));
    const TerminalStyle style = style_of_attribute(row.attribute, ColourDepth::NONE);
    EXPECT_EQ(style.reverse, row.reverse);
    EXPECT_EQ(style.bold, row.bold);
    EXPECT_EQ(style.blink, row.blink);
  }
}
