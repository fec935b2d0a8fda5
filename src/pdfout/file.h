// The bytes of a PDF file while it is built: numbered objects with their offsets, then the
// cross-reference table and the trailer. Both writers of the module assemble their files here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace pdfout {

struct pdfFile {
  std::string buf;
  std::vector<size_t> offsets;  // offsets[n - 1] for object n

  void add(std::string_view s) { buf.append(s); }
  void add(long long n) { buf.append(std::to_string(n)); }

  // Starts object n with its dictionary. Objects may come in any order, but every number up to
  // the highest must be written before the trailer.
  void object(int n, std::string_view dict);
  void stream(std::string_view data) {
    add("stream\n");
    add(data);
    add("\nendstream\n");
  }
  void end() { add("endobj\n"); }

  // The cross-reference table and the trailer, with the catalog as object 1 and, when info is
  // not 0, that object as the document's information dictionary.
  void trailer(int info = 0);
};

// The data compressed for the /FlateDecode filter (zlib's format).
base::Result<std::string> Flate(std::string_view data);

// The parts joined into one string. Chains of + that begin with a literal trip GCC 12's restrict
// warning at -O3 (the tablet's build), so the writers join their dictionaries with this.
std::string Cat(std::initializer_list<std::string_view> parts);

// A 16-bit value as four hexadecimal digits (a glyph id of the Identity-H encoding).
std::string Hex4(uint32_t v);

// The text in UTF-16BE as hexadecimal digits, at most units 16-bit units of it.
std::string Utf16Hex(std::string_view s, size_t units = SIZE_MAX);

// A number as PDF writes it: at most three decimals, no trailing zeros, no exponent.
std::string Num(double v);

}  // namespace pdfout
