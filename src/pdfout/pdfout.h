// pdfout turns rendered page pictures into a PDF file: one page per picture, each showing its
// picture as a JPEG image that fills a 507 x 676 point page.
#pragma once

#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "base/error.h"
#include "base/image.h"

namespace pdfout {

// A destination for the finished file. It is called once, with the whole file.
using Sink = std::function<base::Status(std::string_view bytes)>;

// Writes one page per image, in order, to dst. The file is assembled in memory first, so dst
// sees either the complete file or nothing: with no pages the error is "nothing to export", and
// a picture that cannot be encoded returns the encoder's error without calling dst. A failure of
// dst itself is returned unchanged.
base::Status Write(const Sink& dst, std::span<const base::Image> pages);

// Write into memory: the file's bytes, or Write's error.
base::Result<std::string> Bytes(std::span<const base::Image> pages);

// The picture of page k (from 0), made when the writer asks for it. The reference must stay
// valid until the next call.
using PageSource = std::function<const base::Image&(int k)>;

// Bytes for count pages drawn one at a time: a long document never holds more than one page
// picture besides the JPEG data, and each page is encoded while its pixels are still in the
// cache. The file is the same as Bytes gives for the same pictures.
base::Result<std::string> Bytes(int count, const PageSource& page);

}  // namespace pdfout
