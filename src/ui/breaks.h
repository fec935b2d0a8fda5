// Where a line of text may end, by the Unicode line breaking rules (ICU's line break iterator):
// at white space, between Chinese and Japanese characters (never before their closing
// punctuation), between Thai words by dictionary, and never inside a cluster.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace ui {

// A stretch of text no line may end inside. Lines are made of whole pieces, with one space
// between two pieces that white space separated in the text.
struct Piece {
  std::string text;    // its white space (where no line may end) made one space each run
  size_t at = 0;       // the offset in the text of its first byte
  size_t end = 0;      // and one past its last byte that is not white space
  bool space = false;  // white space stands before it
};

// The text as the pieces lines are made of. Within a word of alphabetic text a line ends only at
// white space, as it always has here: the rules' other places (after a hyphen or a slash) are
// taken only beside the wide characters of scripts written without spaces and in Thai.
std::vector<Piece> Pieces(std::string_view s);

// The offsets in s at which a grapheme cluster ends, the last being s.size(): where a word too
// wide for any line may be cut without tearing a letter from its marks.
std::vector<size_t> ClusterEnds(std::string_view s);

}  // namespace ui
