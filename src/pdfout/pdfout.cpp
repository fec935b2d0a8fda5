#include "pdfout/pdfout.h"

#include <utility>
#include <vector>

#include "pdfout/file.h"
#include "pdfout/jpeg.h"

namespace pdfout {

namespace {

// Every page has the same media box; the content stream stretches the picture over it.
constexpr int pageW = 507;
constexpr int pageH = 676;
constexpr int jpegQuality = 82;

std::string pageTree(size_t pages) {
  std::string kids;
  for (size_t k = 0; k < pages; k++) kids += std::to_string(3 * k + 3) + " 0 R ";
  return "<< /Type /Pages /Count " + std::to_string(pages) + " /Kids [ " + kids + "] >>";
}

void addPage(pdfFile& f, int k, const base::Image& img, std::string_view jpeg) {
  const std::string content = std::to_string(3 * k + 4), image = std::to_string(3 * k + 5);
  f.object(3 * k + 3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + std::to_string(pageW) +
                          " " + std::to_string(pageH) + "] /Contents " + content +
                          " 0 R /Resources << /XObject << /Im0 " + image + " 0 R >> >> >>");
  f.end();

  const std::string draw =
      "q " + std::to_string(pageW) + " 0 0 " + std::to_string(pageH) + " 0 0 cm /Im0 Do Q";
  f.object(3 * k + 4, "<< /Length " + std::to_string(draw.size()) + " >>");
  f.stream(draw);
  f.end();

  f.object(3 * k + 5, "<< /Type /XObject /Subtype /Image /Width " + std::to_string(img.width) +
                          " /Height " + std::to_string(img.height) +
                          " /ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter /DCTDecode"
                          " /Length " +
                          std::to_string(jpeg.size()) + " >>");
  f.stream(jpeg);
  f.end();
}

// The whole file in memory, or the first error.
base::Result<std::string> assemble(int count, const PageSource& page) {
  if (count <= 0) return base::Fail("nothing to export");
  const size_t pages = static_cast<size_t>(count);
  pdfFile f;
  f.offsets.reserve(2 + 3 * pages);
  // The marker bytes above 127 tell transfer tools that the file is binary.
  f.add("%PDF-1.4\n%\xE2\xE3\xCF\xD3\n");
  f.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  f.end();
  f.object(2, pageTree(pages));
  f.end();

  std::string jpeg;  // reused for every page, so its buffer grows once
  for (int k = 0; k < count; k++) {
    const base::Image& img = page(k);
    PW_TRY(encodeJPEG(img, jpegQuality, jpeg));
    // Pages of one document are alike: size the file from the first one to avoid regrowing.
    if (k == 0) f.buf.reserve(f.buf.size() + pages * (jpeg.size() + jpeg.size() / 4 + 1024));
    addPage(f, k, img, jpeg);
  }
  f.trailer();
  return std::move(f.buf);
}

}  // namespace

base::Status Write(const Sink& dst, std::span<const base::Image> pages) {
  return dst(PW_TRY(Bytes(pages)));
}

base::Result<std::string> Bytes(std::span<const base::Image> pages) {
  return assemble(static_cast<int>(pages.size()), [&](int k) -> const base::Image& { return pages[k]; });
}

base::Result<std::string> Bytes(int count, const PageSource& page) { return assemble(count, page); }

}  // namespace pdfout
