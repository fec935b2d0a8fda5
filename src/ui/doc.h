// A message laid out as an article: title, envelope line, text, pictures with captions and a
// closing note, broken into pages of lines that fit the screen of the current geometry.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "base/image.h"
#include "pdfout/document.h"
#include "ui/ui.h"

namespace ui {

// The top bar of the article and menu screens ends with its rule just above this line: a tap
// above it belongs to the bar (its buttons, or BACK on its left half), not to the page.
inline constexpr int kTopBar = 190;

// line is one row of a page: a line of text, the short rule under the envelope, or a picture.
struct line {
  std::string text;
  Face* f = nullptr;  // the renderer's face; null for a rule or a picture
  base::Color col = Black;
  int before = 0;     // space above; 0 for the first line of a page
  int h = 0;          // the line's own height
  bool keep = false;  // stays on the same page as the next line
  bool rule = false;
  // A picture, drawn iw x ih. The first drawing of a picture larger than that replaces it with
  // its scaled copy, so that turning back to the page does not scale it again.
  mutable std::shared_ptr<const base::Image> img;
  int iw = 0, ih = 0;
};

// Doc is a laid-out message. NewDoc fills Source and pages; the caller decides Save, Reply and
// Forward.
struct Doc {
  std::string Source;  // the account's name, shown at the top right of every page
  bool Save = false;   // SAVE... is offered
  bool Reply = false;  // REPLY is offered
  bool Forward = false;  // FORWARD is offered
  std::vector<std::vector<line>> pages;

  int Pages() const { return static_cast<int>(pages.size()); }
};

// The size at which a picture of w x h is shown in a column a wide on a screen H high; {0, 0}
// for a picture that has no area.
std::pair<int, int> pictureSize(int w, int h, int a, int H);

// The first line of every article page on screen starts here, below the buttons.
inline constexpr int kArticleTop = 250;

// Breaks lines into pages whose text area runs from y = top to bottom. A line with keep is never
// the last of a page unless the lines it holds together cannot fit on any page. The first line
// of a page is drawn at the top, without its space above. A picture that does not fit the rest
// of a page is made smaller to fit when at least half its height fits; else it moves on.
std::vector<std::vector<line>> paginate(std::vector<line> lines, int bottom, int top = kArticleTop);

// The message as a document to save: its lines laid out anew on pages of the tablet's shape with
// a margin all round and nothing of the screen's buttons, counter or hints; text as the glyphs
// the faces draw, pictures at the size they are shown. title names the document.
pdfout::Document Printed(const Doc& doc, std::string_view title);

// Printed in its two steps. Laying out needs the faces, which only the thread drawing the
// screen may use; scaling the pictures down to their shown size is most of the time and needs
// nothing shared, so the caller may run it anywhere.
struct PrintJob {
  pdfout::Document doc;  // its pictures at their own size until scaled
  struct Shrink {
    size_t page = 0, picture = 0;  // which picture of which page
    int w = 0, h = 0;              // its size as shown, in pixels
  };
  std::vector<Shrink> shrinks;
};
PrintJob LayOutPrint(const Doc& doc, std::string_view title);
pdfout::Document ScalePictures(PrintJob job);

// Scales the picture to w x h with a bilinear filter.
base::Image Bilinear(const base::Image& pic, int w, int h);

// Where the article shows FORWARD: under the page, left of the centred page counter. The top
// bar has no room left on the narrow Move, where the account's name fills it; here every tablet
// and orientation has room, and nothing else moves.
Rect ForwardButton();

}  // namespace ui
