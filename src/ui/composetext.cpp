#include "ui/composetext.h"

#include <algorithm>
#include <string>
#include <vector>

#include "base/utf8.h"
#include "ui/breaks.h"

namespace ui {
namespace {

size_t commonPrefix(std::string_view a, std::string_view b) {
  const size_t n = std::min(a.size(), b.size());
  return static_cast<size_t>(std::mismatch(a.begin(), a.begin() + n, b.begin()).first - a.begin());
}

// How far the text from i on must be unchanged for the line that starts at i to start there
// still: to the end of the piece that starts it and the first character after that piece. (Where
// a line may end depends on the characters on either side.)
size_t pieceEnd(std::string_view s, size_t i) {
  std::vector<Piece> pieces = Pieces(s.substr(i));
  if (pieces.empty()) return s.size();
  size_t end = i + pieces[0].end;
  if (end < s.size()) base::NextChar(s, end);
  return end;
}

struct wrapper {
  Renderer& r;
  TypedLayout& out;
  int width;

  // Adds the wrapped lines of piece from its offset `from` (a word start, or 0) on.
  void wrapFrom(const std::string& piece, size_t from) {
    std::vector<size_t> at;
    std::vector<std::string> lines =
        wrapAll(*r.body, std::string_view(piece).substr(from), width, &at);
    if (lines.empty() && from == 0) {  // a piece that wraps to nothing still takes one line
      lines.emplace_back();
      at.push_back(0);
    }
    for (size_t i = 0; i < lines.size(); ++i) {
      out.lines.push_back(std::move(lines[i]));
      out.lastAt.push_back(at[i] == NoWordStart ? NoWordStart : at[i] + from);
    }
  }

  // Adds one paragraph. When it is old's last one changed at its end, the lines before the first
  // line whose breaks the change can reach are old's: a greedy wrap's line ends where the piece
  // after it does not fit, so a line stays while the piece that starts the next one, with the
  // character after it, is unchanged.
  void paragraph(std::string piece, const TypedLayout* old) {
    out.paraLine.push_back(out.lines.size());
    out.lastAt.clear();
    size_t keep = 0;
    if (old) {
      const size_t first = old->paraLine.back(), common = commonPrefix(old->lastPiece, piece);
      for (size_t i = old->lastAt.size(); i-- > 1;) {
        size_t at = old->lastAt[i];
        if (at != NoWordStart && pieceEnd(old->lastPiece, at) <= common) {
          keep = i;
          break;
        }
      }
      out.lines.insert(out.lines.end(), old->lines.begin() + static_cast<ptrdiff_t>(first),
                       old->lines.begin() + static_cast<ptrdiff_t>(first + keep));
      out.lastAt.assign(old->lastAt.begin(), old->lastAt.begin() + static_cast<ptrdiff_t>(keep));
    }
    wrapFrom(piece, keep ? old->lastAt[keep] : 0);
    out.lastPiece = std::move(piece);
  }
};

}  // namespace

TypedLayout LayOut(Renderer& r, const TypedLayout& old, std::string_view text) {
  const Geometry& g = Geom();
  // The caret is ours, not outside text, so it does not go through clean, which would drop it
  // with a face that lacks the box-drawing bar; such a face gets a plain bar instead.
  const std::string_view caret = r.glyphs->Has(U'\u2502') ? "\u2502" : "|";
  TypedLayout out;
  out.text = text;
  wrapper l{r, out, g.W - 2 * g.M};

  // The paragraphs that end before the first changed byte are old's, lines and all.
  const size_t changed = commonPrefix(old.text, text);
  const size_t nl = changed ? text.rfind('\n', changed - 1) : std::string_view::npos;
  size_t start = nl == std::string_view::npos ? 0 : nl + 1;
  size_t kept = static_cast<size_t>(
      std::count(text.begin(), text.begin() + static_cast<ptrdiff_t>(start), '\n'));
  if (old.lines.empty() || kept >= old.paraLine.size()) kept = 0, start = 0;
  if (kept) {
    out.lines.assign(old.lines.begin(),
                     old.lines.begin() + static_cast<ptrdiff_t>(old.paraLine[kept]));
    out.paraLine.assign(old.paraLine.begin(), old.paraLine.begin() + static_cast<ptrdiff_t>(kept));
  }
  // The first paragraph wrapped again may be old's last one, changed at its end.
  const bool lastOfOld = !old.lines.empty() && kept + 1 == old.paraLine.size();
  for (bool firstPiece = true;; firstPiece = false) {
    const size_t end = text.find('\n', start);
    const bool last = end == std::string_view::npos;
    std::string piece = r.clean(text.substr(start, last ? std::string_view::npos : end - start));
    if (last) piece += caret;
    l.paragraph(std::move(piece), firstPiece && lastOfOld ? &old : nullptr);
    if (last) break;
    start = end + 1;
  }
  return out;
}

}  // namespace ui
