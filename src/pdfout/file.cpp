/*
 * Builds the PDF file in buf and supplies the formatting helpers its writers share. object records
 * where each numbered object starts, and trailer turns those offsets into the cross-reference
 * table. Every object must therefore be written before trailer is called once at the end. Flate
 * compresses stream data with zlib.
 */
#include "pdfout/file.h"

#include <zlib.h>

#include <cmath>
#include <cstdio>

#include "base/utf8.h"

namespace pdfout {

void pdfFile::object(int n, std::string_view dict) {
  // Object n sits at index n - 1, so objects may be written in any order; the table grows to the
  // highest number seen.
  const size_t i = static_cast<size_t>(n - 1);
  if (offsets.size() <= i) offsets.resize(i + 1);
  offsets[i] = buf.size();
  add(n);
  add(" 0 obj\n");
  add(dict);
  add("\n");
}

void pdfFile::trailer(int info) {
  const size_t xref = buf.size();
  const size_t size = offsets.size() + 1;
  add("xref\n0 ");
  add(static_cast<long long>(size));
  add("\n0000000000 65535 f \n");
  char entry[32];
  for (size_t off : offsets) {
    // Each entry is exactly 20 bytes (a ten-digit offset, generation 00000 and the in-use mark),
    // as the cross-reference format needs.
    std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", off);
    add(entry);
  }
  add("trailer\n<< /Size ");
  add(static_cast<long long>(size));
  add(" /Root 1 0 R");
  if (info > 0) {
    add(" /Info ");
    add(info);
    add(" 0 R");
  }
  add(" >>\nstartxref\n");
  add(static_cast<long long>(xref));
  add("\n%%EOF\n");
}

base::Result<std::string> Flate(std::string_view data) {
  // compressBound gives zlib's worst-case size; out is then cut to the size compress2 reports.
  uLongf size = compressBound(static_cast<uLong>(data.size()));
  std::string out(size, '\0');
  // Level 6 is zlib's own balance; the text of a message compresses well at any level.
  if (compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(data.data()),
                static_cast<uLong>(data.size()), 6) != Z_OK)
    return base::Fail("not enough memory to compress the document");
  out.resize(size);
  return out;
}

std::string Cat(std::initializer_list<std::string_view> parts) {
  size_t n = 0;
  for (std::string_view p : parts) n += p.size();
  std::string out;
  out.reserve(n);
  for (std::string_view p : parts) out.append(p);
  return out;
}

std::string Hex4(uint32_t v) {
  static constexpr char d[] = "0123456789ABCDEF";
  return {d[(v >> 12) & 15], d[(v >> 8) & 15], d[(v >> 4) & 15], d[v & 15]};
}

std::string Utf16Hex(std::string_view s, size_t units) {
  std::string out;
  for (size_t i = 0; i < s.size() && out.size() / 4 < units;) {
    char32_t c = base::NextChar(s, i);
    // Characters above U+FFFF become a surrogate pair: U+1F600 gives D83D DE00.
    if (c >= 0x10000) {
      out += Hex4(0xD800 + ((c - 0x10000) >> 10));
      out += Hex4(0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
      out += Hex4(c);
    }
  }
  return out;
}

std::string Num(double v) {
  if (!std::isfinite(v)) return "0";
  char s[40];
  std::snprintf(s, sizeof s, "%.3f", v);
  std::string out = s;
  while (out.back() == '0') out.pop_back();
  // Three decimals with trailing zeros and a bare point dropped: 12.5 gives "12.5" and 3 gives
  // "3", while -0.0004 prints as "-0.000" and ends as "0".
  if (out.back() == '.') out.pop_back();
  if (out == "-0") out = "0";
  return out;
}

}  // namespace pdfout
