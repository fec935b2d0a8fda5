// The walk over a message's MIME structure: containers are descended into, pictures and PDFs
// kept within their limits, text bodies decoded, everything else listed or dropped.
#include "base/text.h"
#include "mailmsg/mailmsg.h"
#include "mailmsg/mediatype.h"
#include "mailmsg/multipart.h"
#include "mailmsg/picture.h"
#include "mailmsg/utf8.h"

namespace mailmsg {
namespace {

// contentID drops white space and the angle brackets: " <logo@x> " becomes "logo@x".
std::string contentID(std::string_view id) {
  id = base::TrimSpace(id);
  while (!id.empty() && (id.front() == '<' || id.front() == '>')) id.remove_prefix(1);
  while (!id.empty() && (id.back() == '<' || id.back() == '>')) id.remove_suffix(1);
  return std::string(base::TrimSpace(id));
}

bool isPicture(std::string_view type, std::string_view name) {
  for (std::string_view t : {"image/gif", "image/jpg", "image/png", "image/jpeg", "image/webp"}) {
    if (type == t) return true;
  }
  return type == "application/octet-stream" && pictureName(name);
}

bool isPDF(std::string_view type, std::string_view name) {
  if (type == "application/pdf") return true;
  return type == "application/octet-stream" && base::Lower(name).ends_with(".pdf");
}

void walkMultipart(parts& p, const MediaType& ct, std::string_view body, int depth) {
  Multipart mp(body, ct.Param("boundary"));
  for (;;) {
    auto part = mp.Next();
    if (!part || !*part) return;  // the end, or a broken structure: keep what was found
    const Fields& h = (*part)->header;
    walk(p,
         PartInfo{h.Get("Content-Type"), h.Get("Content-Transfer-Encoding"),
                  h.Get("Content-Disposition"), h.Get("Content-ID")},
         (*part)->body, depth + 1);
  }
}

// keepPicture adds a picture big enough to be worth showing; spacers, tracking pixels and
// bytes that are no picture vanish without a trace.
void keepPicture(parts& p, const PartInfo& info, std::string_view body, std::string name) {
  std::string data = raw(body, info.transferEncoding, kMaxImageBytes);
  auto header = ReadPictureHeader(data);
  if (!header || header->Width < kMinPictureWidth || header->Height < kMinPictureHeight) return;
  p.images.push_back(Image{std::move(name), contentID(info.contentID), std::move(data)});
}

void keepPDF(parts& p, const PartInfo& info, std::string_view body, std::string name) {
  std::string data = raw(body, info.transferEncoding, kMaxFileBytes);
  if (name.empty()) name = "document.pdf";
  if (data.size() < 5 || !data.starts_with("%PDF-")) {
    p.attach.push_back(std::move(name));
    return;
  }
  p.files.push_back(File{std::move(name), std::move(data)});
}

// enclosed walks a forwarded message. Its part should be 7bit or 8bit, but some mailers encode
// it anyway; decoding first keeps such a forward readable.
void enclosed(parts& p, const PartInfo& info, std::string_view body, int depth) {
  std::string decoded;
  std::string enc = base::Lower(base::TrimSpace(info.transferEncoding));
  if (enc == "base64" || enc == "quoted-printable") {
    decoded = raw(body, enc, body.size());
    body = decoded;
  }
  auto msg = ReadMessage(body);
  if (!msg) return;
  const Fields& h = msg->header;
  walk(p, PartInfo{h.Get("Content-Type"), h.Get("Content-Transfer-Encoding"), {}, {}}, msg->body,
       depth + 1);
}

}  // namespace

void walk(parts& p, const PartInfo& info, std::string_view data, int depth) {
  auto parsed = ParseMediaType(info.contentType);
  // A type without a subtype ("text") does not parse either.
  bool typed = parsed && parsed->type.find('/') != std::string::npos;
  MediaType ct = typed ? *parsed : MediaType{"text/plain", {}};
  auto dparsed = ParseMediaType(info.disposition);
  MediaType cd = dparsed ? *dparsed : MediaType{};
  const std::string& type = ct.type;

  std::string name = decode(cd.Param("filename"));
  if (name.empty()) name = decode(ct.Param("name"));

  if (type.starts_with("multipart/") && depth < kMaxDepth) {
    walkMultipart(p, ct, data, depth);
    return;
  }
  if (isPicture(type, name) && p.images.size() < kMaxImages) {
    keepPicture(p, info, data, std::move(name));
    return;
  }
  if (isPDF(type, name) && p.files.size() < kMaxFiles) {
    keepPDF(p, info, data, std::move(name));
    return;
  }
  bool attachment = cd.type == "attachment" || (!name.empty() && !type.starts_with("text/"));
  if (attachment) {
    // An inline named picture of another format is not worth a line in the attachment list.
    if (cd.type == "attachment" || !type.starts_with("image/")) {
      p.attach.push_back(name.empty() ? type : std::move(name));
    }
    return;
  }
  if (type == "text/plain") {
    p.plain.push_back(body(data, info.transferEncoding, ct.Param("charset")));
  } else if (type == "text/html") {
    p.html.push_back(htmlBody(data, info.transferEncoding, ct.Param("charset")));
  } else if (type == "message/rfc822" && depth < kMaxDepth) {
    enclosed(p, info, data, depth);
  }
}

}  // namespace mailmsg
