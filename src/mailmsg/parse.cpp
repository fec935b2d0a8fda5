// Parse, and the header fields every message needs: sender, subject, date and reply fields.
#include <numeric>

#include "base/zerotime.h"
#include "mailmsg/address.h"
#include "mailmsg/date.h"
#include "mailmsg/mailmsg.h"

namespace mailmsg {
namespace {

bool space(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}

size_t countWords(std::string_view s) {
  size_t words = 0;
  bool in = false;
  for (char c : s) {
    bool sp = space(c);
    if (!sp && !in) ++words;
    in = !sp;
  }
  return words;
}

std::string trim(std::string_view s) {
  while (!s.empty() && space(s.front())) s.remove_prefix(1);
  while (!s.empty() && space(s.back())) s.remove_suffix(1);
  return std::string(s);
}

// readHeader reads header fields given without a body, however their last line ends.
base::Result<Message> readHeader(std::string_view header, std::string& buffer) {
  while (!header.empty() && (header.back() == '\r' || header.back() == '\n')) {
    header.remove_suffix(1);
  }
  buffer.assign(header);
  buffer += "\r\n\r\n";
  return ReadMessage(buffer);
}

// chooseBlocks prefers the HTML, unless it is only a short notice beside a fuller plain text
// ("view this message in a browser"): then the plain text is the message.
std::vector<article::Block> chooseBlocks(std::vector<article::Block> html, bool hadHTML,
                                         std::string_view plain) {
  size_t pictures = 0, words = 0;
  for (const auto& b : html) {
    if (!b.Image.empty()) {
      ++pictures;
    } else {
      words += countWords(b.Text);
    }
  }
  if (hadHTML && !(words <= kMaxNoticeWords && pictures == 0 && countWords(plain) > words))
    return html;
  std::vector<std::string> paras = Paragraphs(plain, kMaxBlockBytes);
  std::vector<article::Block> out;
  out.reserve(paras.size());
  for (auto& para : paras) out.push_back(article::Block{false, "", std::move(para)});
  return out;
}

// capBlocks keeps blocks until their texts reach the message's byte budget, then says so.
std::vector<article::Block> capBlocks(std::vector<article::Block> blocks) {
  size_t total = 0;
  for (size_t i = 0; i < blocks.size(); ++i) {
    total += blocks[i].Text.size();
    if (total > kMaxBlockBytes) {
      blocks.resize(i);
      blocks.push_back(article::Block{false, "", std::string(kTooLong)});
      break;
    }
  }
  return blocks;
}

}  // namespace

HeaderInfo Header(const Fields& fields) {
  HeaderInfo h;
  h.Subject = decode(fields.Get("Subject"));
  std::string from = legacy(fields.Get("From"));
  std::string name;
  if (auto a = ParseAddress(from)) {
    name = trim(a->Name);
    h.Addr = a->Addr;
  } else {
    name = decode(fields.Get("From"));
  }
  h.From = name.empty() ? h.Addr : name;
  auto date = ParseDate(fields.Get("Date"));
  h.Date = date ? *date : base::kZeroTime;
  return h;
}

base::Result<Parsed> Parse(std::string_view raw) {
  const Message msg = PW_TRY(ReadMessage(raw));
  Parsed out;
  HeaderInfo h = Header(msg.header);
  out.From = std::move(h.From);
  out.Addr = std::move(h.Addr);
  out.Subject = std::move(h.Subject);
  out.Date = h.Date;

  parts p;
  const Fields& f = msg.header;
  walk(p,
       PartInfo{f.Get("Content-Type"),
                f.Get("Content-Transfer-Encoding"),
                f.Get("Content-Disposition"),
                {}},
       msg.body, 0);
  out.Attach = std::move(p.attach);
  out.Images = std::move(p.images);
  out.Files = std::move(p.files);

  std::string plain;
  for (size_t i = 0; i < p.plain.size(); ++i) {
    if (i > 0) plain += "\n\n";
    plain += p.plain[i];
  }
  std::vector<article::Block> html;
  for (const auto& body : p.html) {
    htmlResult read = ReadHTML(body, out.Links.size() < kMaxLinks, kMaxBlockBytes);
    html.insert(html.end(), std::make_move_iterator(read.blocks.begin()),
                std::make_move_iterator(read.blocks.end()));
    out.Links.insert(out.Links.end(), read.links.begin(), read.links.end());
  }
  out.Blocks = capBlocks(chooseBlocks(std::move(html), !p.html.empty(), plain));
  return out;
}

HeaderInfo ParseHeader(std::string_view header) {
  std::string buffer;
  auto msg = readHeader(header, buffer);
  if (!msg) return HeaderInfo{};
  return Header(msg->header);
}

namespace {

// The bare addresses of an address list; none when the list cannot be read, which only costs
// the reader the offer to answer everyone.
std::vector<std::string> addresses(std::string_view list) {
  std::vector<std::string> out;
  if (list.empty()) return out;
  auto parsed = ParseAddressList(legacy(list));
  if (!parsed) return out;
  for (const Address& a : *parsed)
    if (!a.Addr.empty()) out.push_back(a.Addr);
  return out;
}

}  // namespace

Thread ParseThread(std::string_view header) {
  std::string buffer;
  auto msg = readHeader(header, buffer);
  if (!msg) return Thread{};
  const Fields& f = msg->header;
  Thread t;
  for (char c : f.Get("Message-Id")) {
    if (!space(c)) t.MessageID.push_back(c);
  }
  std::string_view refs = f.Get("References");
  bool gap = false;
  for (char c : refs) {
    if (space(c)) {
      gap = !t.References.empty();
      continue;
    }
    if (gap) t.References.push_back(' ');
    gap = false;
    t.References.push_back(c);
  }
  std::string_view replyTo = f.Get("Reply-To");
  if (!replyTo.empty()) {
    if (auto list = ParseAddressList(legacy(replyTo))) t.ReplyTo = list->front().Addr;
  }
  t.To = addresses(f.Get("To"));
  t.Cc = addresses(f.Get("Cc"));
  return t;
}

}  // namespace mailmsg
