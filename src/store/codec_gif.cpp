// GIF on giflib: the first frame on its logical screen, read row by row into the shrinker. What
// the frame leaves uncovered is transparent. A frame larger than its screen is refused: viewers
// show only the screen, and its rows would be decoded for nothing (a 65535-pixel square frame on
// a small screen takes half a minute).
#include <gif_lib.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "store/codec.h"
#include "store/codecs.h"
#include "store/shrink.h"

namespace store {

namespace {

struct gifSource {
  const unsigned char* data;
  size_t size;
  size_t pos;
};

int gifRead(GifFileType* gif, GifByteType* out, int n) {
  auto* src = static_cast<gifSource*>(gif->UserData);
  size_t take = std::min(static_cast<size_t>(n < 0 ? 0 : n), src->size - src->pos);
  std::memcpy(out, src->data + src->pos, take);
  src->pos += take;
  return static_cast<int>(take);
}

struct gifFile {
  GifFileType* gif = nullptr;
  explicit gifFile(gifSource* src) {
    int error = 0;
    gif = DGifOpen(src, gifRead, &error);
  }
  ~gifFile() {
    int error = 0;
    if (gif) DGifCloseFile(gif, &error);
  }
};

// Reads records up to the first frame's descriptor; the transparent colour index, -1 for none.
bool gifFirstFrame(GifFileType* gif, int* transparent) {
  GifRecordType rec;
  while (DGifGetRecordType(gif, &rec) == GIF_OK && rec != TERMINATE_RECORD_TYPE) {
    if (rec == IMAGE_DESC_RECORD_TYPE) return DGifGetImageDesc(gif) == GIF_OK;
    if (rec != EXTENSION_RECORD_TYPE) return false;
    int code = 0;
    GifByteType* ext = nullptr;
    if (DGifGetExtension(gif, &code, &ext) != GIF_OK) return false;
    while (ext) {
      if (code == GRAPHICS_EXT_FUNC_CODE && ext[0] >= 4 && (ext[1] & 1)) *transparent = ext[4];
      if (DGifGetExtensionNext(gif, &ext) != GIF_OK) return false;
    }
  }
  return false;
}

// One frame's rows, painted onto rows of the screen: the frame's left edge may lie beyond the
// screen's, and its colour indices are checked against the colour table.
struct gifPainter {
  const ColorMapObject* map;
  int transparent;
  int left, screenW;
  void Paint(const GifPixelType* line, int n, uint8_t* row) const {
    std::memset(row, 0, static_cast<size_t>(screenW) * 4);
    for (int x = std::max(0, -left); x < n && left + x < screenW; x++) {
      const int c = line[x];
      if (c == transparent || c >= map->ColorCount) continue;
      const GifColorType& col = map->Colors[c];
      uint8_t* p = row + static_cast<size_t>(left + x) * 4;
      p[0] = col.Red, p[1] = col.Green, p[2] = col.Blue, p[3] = 255;
    }
  }
};

// The frame's rows in screen order: an interlaced frame arrives in four passes and is held whole
// (one byte a pixel), as long as that is small.
bool gifFrameRows(GifFileType* gif, const decodeJob& job, std::vector<GifPixelType>* frame) {
  const GifImageDesc& d = gif->Image;
  static const int start[] = {0, 4, 2, 1}, step[] = {8, 8, 4, 2};
  frame->resize(static_cast<size_t>(d.Width) * d.Height);
  for (int p = 0; p < 4; p++) {
    for (int y = start[p]; y < d.Height; y += step[p]) {
      if (job.Stopped() || DGifGetLine(gif, frame->data() + static_cast<size_t>(y) * d.Width, d.Width) != GIF_OK)
        return false;
    }
  }
  return true;
}

}  // namespace

std::optional<base::Image> gifDecode(const decodeJob& job) {
  gifSource src{job.data, job.size, 0};
  gifFile f(&src);
  GifFileType* gif = f.gif;
  if (!gif) return std::nullopt;
  const int sw = gif->SWidth, sh = gif->SHeight;
  if (sw <= 0 || sh <= 0 || static_cast<int64_t>(sw) * sh > kMaxPicturePixels) return std::nullopt;
  int transparent = -1;
  if (!gifFirstFrame(gif, &transparent)) return std::nullopt;
  const GifImageDesc& d = gif->Image;
  const ColorMapObject* map = d.ColorMap ? d.ColorMap : gif->SColorMap;
  if (!map || d.Width <= 0 || d.Height <= 0 || d.Width > sw || d.Height > sh) return std::nullopt;
  if (d.Interlace && static_cast<size_t>(d.Width) * d.Height > kMaxWholeBuffer) return std::nullopt;

  std::vector<GifPixelType> frame;
  if (d.Interlace && !gifFrameRows(gif, job, &frame)) return std::nullopt;
  std::vector<GifPixelType> line(d.Interlace ? 0 : static_cast<size_t>(d.Width));
  std::vector<uint8_t> row(static_cast<size_t>(sw) * 4);
  const gifPainter paint{map, transparent, d.Left, sw};
  rowShrinker shrink(sw, sh, shrinkFactor(sw, job.minWidth), shrinkFactor(sh, job.minHeight));
  for (int y = 0; y < sh; y++) {
    const int fy = y - d.Top;
    if (fy < 0 || fy >= d.Height) {
      std::fill(row.begin(), row.end(), 0);
    } else if (d.Interlace) {
      paint.Paint(frame.data() + static_cast<size_t>(fy) * d.Width, d.Width, row.data());
    } else {
      if (job.Stopped() || DGifGetLine(gif, line.data(), d.Width) != GIF_OK) return std::nullopt;
      paint.Paint(line.data(), d.Width, row.data());
    }
    shrink.Add(row.data());
  }
  return shrink.Take();
}

}  // namespace store
