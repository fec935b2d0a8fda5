// mailparse FILE: reads one message file and prints, as JSON, what the tablet would keep of it
// (sender, subject, date, blocks, attachments, pictures, PDFs, links) and its reply fields.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>

#include "absl/time/time.h"
#include "mailmsg/mailmsg.h"

namespace {

constexpr size_t kMaxFile = 256u << 20;  // far above any message the tablet would fetch

nlohmann::ordered_json toJSON(const mailmsg::Parsed& p) {
  nlohmann::ordered_json j;
  j["From"] = p.From;
  j["Addr"] = p.Addr;
  j["Subject"] = p.Subject;
  j["Date"] = absl::FormatTime("%Y-%m-%dT%H:%M:%SZ", p.Date, absl::UTCTimeZone());
  j["Blocks"] = nlohmann::ordered_json::array();
  for (const auto& b : p.Blocks) {
    nlohmann::ordered_json o;
    if (b.Heading) o["Heading"] = true;
    if (!b.Image.empty()) o["Image"] = b.Image;
    o["Text"] = b.Text;
    j["Blocks"].push_back(o);
  }
  j["Attach"] = p.Attach;
  j["Images"] = nlohmann::ordered_json::array();
  for (const auto& i : p.Images) {
    j["Images"].push_back({{"Name", i.Name}, {"CID", i.CID}, {"Bytes", i.Data.size()}});
  }
  j["Files"] = nlohmann::ordered_json::array();
  for (const auto& f : p.Files) j["Files"].push_back({{"Name", f.Name}, {"Bytes", f.Data.size()}});
  j["Links"] = nlohmann::ordered_json::array();
  for (const auto& l : p.Links) j["Links"].push_back({{"Text", l.Text}, {"URL", l.URL}});
  return j;
}

// headerOf is the message's header block, which is what the mail check has for every message.
std::string_view headerOf(std::string_view raw) {
  size_t end = raw.find("\r\n\r\n");
  if (end != std::string_view::npos) return raw.substr(0, end + 2);
  end = raw.find("\n\n");
  return end != std::string_view::npos ? raw.substr(0, end + 1) : raw;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: mailparse FILE\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "mailparse: cannot open %s\n", argv[1]);
    return 1;
  }
  std::error_code ec;
  auto size = std::filesystem::file_size(argv[1], ec);
  if (ec || size > kMaxFile) {
    std::fprintf(stderr, "mailparse: %s is not a readable message file\n", argv[1]);
    return 1;
  }
  std::string raw(static_cast<size_t>(size), '\0');
  in.read(raw.data(), static_cast<std::streamsize>(raw.size()));
  raw.resize(static_cast<size_t>(in.gcount()));

  auto parsed = mailmsg::Parse(raw);
  if (!parsed) {
    std::fprintf(stderr, "mailparse: %s\n", parsed.error().text.c_str());
    return 1;
  }
  nlohmann::ordered_json j = toJSON(*parsed);
  mailmsg::Thread t = mailmsg::ParseThread(headerOf(raw));
  j["MessageID"] = t.MessageID;
  j["References"] = t.References;
  j["ReplyTo"] = t.ReplyTo;
  // Text from mail may hold bytes that are not UTF-8; show them replaced instead of failing.
  std::cout << j.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) << "\n";
  return 0;
}
