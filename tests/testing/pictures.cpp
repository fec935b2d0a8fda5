#include "testing/pictures.h"

#include <gif_lib.h>
#include <png.h>
#include <webp/encode.h>

#include <algorithm>
#include <csetjmp>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <map>
#include <vector>

// clang-format off
#include <cstdio>  // jpeglib.h needs FILE and size_t declared first
#include <jpeglib.h>
// clang-format on

namespace testkit {

namespace {

// --- PNG through libpng ---

void pngAppend(png_structp png, png_bytep data, size_t n) {
  static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(data), n);
}
void pngFlush(png_structp) {}

// Writes a PNG whose rows row(y) gives; only trivially destructible locals between setjmp and a
// jump from libpng.
bool pngWrite(std::string* out, int w, int h, int colorType, bool interlaced, int level,
              const std::function<const uint8_t*(int)>& row) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info) return false;
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_write_fn(png, out, pngAppend, pngFlush);
  png_set_compression_level(png, level);
  png_set_filter(png, 0, PNG_FILTER_NONE);
  png_set_IHDR(png, info, w, h, 8, colorType, interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  const int passes = interlaced ? png_set_interlace_handling(png) : 1;
  for (int p = 0; p < passes; p++)
    for (int y = 0; y < h; y++) png_write_row(png, row(y));
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return true;
}

// --- JPEG written by hand: markers and a bit writer with 0xFF stuffing ---

class jpegBits {
 public:
  explicit jpegBits(std::string& out) : out_(out) {}
  void Put(uint32_t bits, int len) {
    for (int i = len - 1; i >= 0; i--) {
      acc_ = static_cast<uint8_t>((acc_ << 1) | ((bits >> i) & 1));
      if (++n_ == 8) emit();
    }
  }
  void Flush() {
    while (n_ != 0) Put(1, 1);  // pad the last byte with ones
  }

 private:
  void emit() {
    out_ += static_cast<char>(acc_);
    if (acc_ == 0xFF) out_ += '\0';
    acc_ = 0;
    n_ = 0;
  }
  std::string& out_;
  uint8_t acc_ = 0;
  int n_ = 0;
};

void put16(std::string& s, int v) {
  s += static_cast<char>((v >> 8) & 0xFF);
  s += static_cast<char>(v & 0xFF);
}

void segment(std::string& s, uint8_t marker, const std::string& body) {
  s += '\xFF';
  s += static_cast<char>(marker);
  put16(s, static_cast<int>(body.size()) + 2);
  s += body;
}

// A scan of the one component over coefficients ss..se.
void scanHeader(std::string& s, int ss, int se) {
  segment(s, 0xDA, std::string("\x01\x01\x00", 3) + static_cast<char>(ss) + static_cast<char>(se) + '\0');
}

// --- GIF's LZW written by hand: codes of growing width, packed from the low bit ---

class lzwBits {
 public:
  void Put(int code) {
    acc_ |= static_cast<uint64_t>(code) << n_;
    n_ += width_;
    while (n_ >= 8) {
      bytes_ += static_cast<char>(acc_ & 0xFF);
      acc_ >>= 8;
      n_ -= 8;
    }
    // The decoder widens its codes once the next code would not fit (giflib counts the same way).
    if (running_ < 4097 && ++running_ > maxCode_ && width_ < 12) {
      maxCode_ <<= 1;
      width_++;
    }
  }
  void Clear() {
    Put(4);
    running_ = 6, width_ = 3, maxCode_ = 8;
  }
  std::string Finish() {
    if (n_ > 0) bytes_ += static_cast<char>(acc_ & 0xFF);
    return bytes_;
  }

 private:
  std::string bytes_;
  uint64_t acc_ = 0;
  int n_ = 0, width_ = 3, running_ = 6, maxCode_ = 8;
};

}  // namespace

std::string EncodePNG(const base::Image& img, bool interlaced) {
  std::string out;
  pngWrite(&out, img.width, img.height, PNG_COLOR_TYPE_RGBA, interlaced, 1, [&](int y) { return img.Row(y); });
  return out;
}

std::string ZeroPNG(int w, int h) {
  std::string out;
  const std::vector<uint8_t> zeros(static_cast<size_t>(w));
  pngWrite(&out, w, h, PNG_COLOR_TYPE_GRAY, false, 9, [&](int) { return zeros.data(); });
  return out;
}

std::string EncodeJPEG(const base::Image& img, bool progressive) {
  jpeg_compress_struct c;
  jpeg_error_mgr err;
  c.err = jpeg_std_error(&err);  // a failure ends the test program: these inputs are ours
  jpeg_create_compress(&c);
  unsigned char* buf = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&c, &buf, &size);
  c.image_width = static_cast<JDIMENSION>(img.width);
  c.image_height = static_cast<JDIMENSION>(img.height);
  c.input_components = 4;
  c.in_color_space = JCS_EXT_RGBA;
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, 90, TRUE);
  if (progressive) jpeg_simple_progression(&c);
  jpeg_start_compress(&c, TRUE);
  while (c.next_scanline < c.image_height) {
    JSAMPROW row = const_cast<uint8_t*>(img.Row(static_cast<int>(c.next_scanline)));
    jpeg_write_scanlines(&c, &row, 1);
  }
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  std::string out(reinterpret_cast<const char*>(buf), size);
  std::free(buf);
  return out;
}

std::string EncodeWebP(const base::Image& img, bool lossless) {
  uint8_t* data = nullptr;
  size_t n = lossless ? WebPEncodeLosslessRGBA(img.pix.data(), img.width, img.height, img.stride, &data)
                      : WebPEncodeRGBA(img.pix.data(), img.width, img.height, img.stride, 90, &data);
  std::string out(reinterpret_cast<const char*>(data), n);
  WebPFree(data);
  return out;
}

std::string EncodeGIF(const base::Image& img, bool interlaced) {
  // Index 0 is transparent; the image's colours follow in the order met.
  std::map<uint32_t, int> index;
  std::vector<GifColorType> colours(1, GifColorType{0, 0, 0});
  std::vector<GifPixelType> pix(static_cast<size_t>(img.width) * img.height);
  for (int y = 0; y < img.height; y++) {
    for (int x = 0; x < img.width; x++) {
      base::Color c = img.At(x, y);
      if (c.a < 128) continue;
      uint32_t key = (c.r << 16) | (c.g << 8) | c.b;
      auto [it, added] = index.emplace(key, static_cast<int>(colours.size()));
      if (added) colours.push_back({c.r, c.g, c.b});
      pix[static_cast<size_t>(y) * img.width + x] = static_cast<GifPixelType>(it->second);
    }
  }
  colours.resize(256, GifColorType{0, 0, 0});
  std::string out;
  auto write = [](GifFileType* g, const GifByteType* b, int n) {
    static_cast<std::string*>(g->UserData)->append(reinterpret_cast<const char*>(b), n);
    return n;
  };
  int err = 0;
  GifFileType* gif = EGifOpen(&out, write, &err);
  ColorMapObject* map = GifMakeMapObject(256, colours.data());
  EGifSetGifVersion(gif, true);
  EGifPutScreenDesc(gif, img.width, img.height, 8, 0, map);
  const GifByteType gce[4] = {1, 0, 0, 0};  // transparent colour: index 0
  EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, gce);
  EGifPutImageDesc(gif, 0, 0, img.width, img.height, interlaced, nullptr);
  static const int start[] = {0, 4, 2, 1}, step[] = {8, 8, 4, 2};
  for (int p = 0; p < (interlaced ? 4 : 1); p++)
    for (int y = interlaced ? start[p] : 0; y < img.height; y += interlaced ? step[p] : 1)
      EGifPutLine(gif, pix.data() + static_cast<size_t>(y) * img.width, img.width);
  EGifCloseFile(gif, &err);
  GifFreeMapObject(map);
  return out;
}

std::string EmptyScansJPEG(int w, int h, int scans) {
  std::string s = "\xFF\xD8";
  segment(s, 0xDB, std::string(1, '\0') + std::string(64, '\x01'));  // a flat quantisation table
  std::string sof = "\x08";
  put16(sof, h);
  put16(sof, w);
  sof += std::string("\x01\x01\x11\x00", 4);  // one component, id 1, no subsampling, table 0
  segment(s, 0xC2, sof);
  // DC codes: one, "0", for a difference of nothing. AC codes: end-of-block runs EOB0..EOB14,
  // four bits each, so that one code and up to 14 more bits pass over up to 32,767 blocks.
  std::string dc = std::string(1, '\0') + '\x01' + std::string(15, '\0') + '\0';
  segment(s, 0xC4, dc);
  std::string ac = std::string(1, '\x10') + std::string(3, '\0') + '\x0F' + std::string(12, '\0');
  for (int r = 0; r < 15; r++) ac += static_cast<char>(r << 4);
  segment(s, 0xC4, ac);
  const int64_t blocks = static_cast<int64_t>((w + 7) / 8) * ((h + 7) / 8);
  scanHeader(s, 0, 0);
  {
    jpegBits bits(s);
    for (int64_t i = 0; i < blocks; i++) bits.Put(0, 1);
    bits.Flush();
  }
  for (int n = 0; n < scans; n++) {
    scanHeader(s, 1, 63);
    jpegBits bits(s);
    for (int64_t left = blocks; left > 0;) {
      const int run = static_cast<int>(std::min<int64_t>(left, 32767));
      int r = 0;
      while ((run >> (r + 1)) != 0) r++;
      bits.Put(static_cast<uint32_t>(r), 4);
      bits.Put(static_cast<uint32_t>(run - (1 << r)), r);
      left -= run;
    }
    bits.Flush();
  }
  return s + "\xFF\xD9";
}

std::string SolidGIF(int sw, int sh, int fw, int fh) {
  std::string s = "GIF89a";
  auto le16 = [&](int v) {
    s += static_cast<char>(v & 0xFF);
    s += static_cast<char>((v >> 8) & 0xFF);
  };
  le16(sw);
  le16(sh);
  s += std::string("\x80\x00\x00", 3);           // a global table of two colours
  s += std::string("\xFF\x00\x00\x00\x00\x00", 6);  // red, black
  s += '\x2C';
  le16(0);
  le16(0);
  le16(fw);
  le16(fh);
  s += '\0';
  s += '\x02';  // the smallest LZW code size: codes 0-3 are colours, 4 clears, 5 ends
  // Code k after the clear (k >= 2) is the string of k zeros the decoder is defining as it reads
  // it; from the last string on, the same longest string again and again.
  lzwBits lzw;
  lzw.Clear();
  constexpr int kLongest = 4094 - 4;  // code 4094 is the last that every giflib defines
  uint64_t left = static_cast<uint64_t>(fw) * fh;
  for (int k = 1; left > 0; k = std::min(k + 1, kLongest)) {
    const uint64_t len = std::min<uint64_t>(left, k);
    lzw.Put(len == 1 ? 0 : static_cast<int>(len) + 4);  // code c (>= 6) holds c - 4 zeros
    left -= len;
  }
  lzw.Put(5);
  const std::string data = lzw.Finish();
  for (size_t i = 0; i < data.size(); i += 255) {
    const size_t n = std::min<size_t>(255, data.size() - i);
    s += static_cast<char>(n);
    s.append(data, i, n);
  }
  s += '\0';
  s += '\x3B';
  return s;
}

}  // namespace testkit
