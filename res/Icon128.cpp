/*
 * Stores the icon as XPM lines. The header gives width, height, colour count and characters per
 * pixel. Nine colour lines follow, where '.' is transparent (None) and each other character maps
 * to one colour. Then come 32 pixel rows of 32 characters each. Because all of this is plain text
 * in the form a toolkit loader reads, the exporter builds its image straight from the array.
 */
#include "res/Icon128.h"

namespace zelmor::res {

// A slip leaving the paper slot on top of the printer body; the green lamp and the
// feed key sit on the front panel.
const char* const kIcon128Xpm[] = {
    "32 32 9 1",
    ". c None",
    "# c #23262C",
    "b c #4F6D8F",
    "h c #8FA9C6",
    "d c #36506C",
    "s c #121418",
    "w c #FFFFFF",
    "l c #8C96A6",
    "g c #34D16B",
    "................................",
    "................................",
    ".........##..##..##..##.........",
    "........#ww##ww##ww##ww#........",
    "........#wwwwwwwwwwwwww#........",
    "........#wwwwwwwwwwwwww#........",
    "........#wwllllllllllww#........",
    "........#wwwwwwwwwwwwww#........",
    "........#wwlllllllwwwww#........",
    "........#wwwwwwwwwwwwww#........",
    "........#wwlllllllllwww#........",
    "........#wwwwwwwwwwwwww#........",
    "........#wwwwwwllllllww#........",
    "........#wwwwwwwwwwwwww#........",
    "....#####wwwwwwwwwwwwww#####....",
    "...#hhhh#wwwwwwwwwwwwww#hhhh#...",
    "...#hhhsssssssssssssssssshhh#...",
    "...#hhhsssssssssssssssssshhh#...",
    "...#hhhhhhhhhhhhhhhhhhhhhhhh#...",
    "...##########################...",
    "...#bbbbbbbbbbbbbbbbbbbbbbbb#...",
    "...#bbbbbbbbbbbbbbbbbbbbbbbb#...",
    "...#bbbbbbbbbbbbbhhhbbggbbbb#...",
    "...#bbbbbbbbbbbbbhhhbbggbbbb#...",
    "...#bbbbbbbbbbbbbbbbbbbbbbbb#...",
    "...#bbbbbbbbbbbbbbbbbbbbbbbb#...",
    "...#bbbbbbbbbbbbbbbbbbbbbbbb#...",
    "...#dddddddddddddddddddddddd#...",
    "...#dddddddddddddddddddddddd#...",
    "....########################....",
    "................................",
    "................................",
};

// Counted from the array itself: 1 header line, 9 colour lines and 32 rows give 42. Editing the
// picture keeps the count right as long as the header stays in step.
const std::size_t kIcon128XpmLineCount = sizeof(kIcon128Xpm) / sizeof(kIcon128Xpm[0]);

} // namespace zelmor::res
