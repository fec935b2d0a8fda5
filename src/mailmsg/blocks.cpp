// Placeholder bodies so the parser can link while the converters are written.
#include "mailmsg/blocks.h"

namespace mailmsg {

std::vector<article::Block> FromHTML(std::string_view) { return {}; }
std::vector<std::string> Paragraphs(std::string_view) { return {}; }
std::vector<Link> PDFLinks(std::string_view) { return {}; }
std::string tidy(std::string_view text) { return std::string(text); }
bool small(const GumboElement&) { return false; }

}  // namespace mailmsg
