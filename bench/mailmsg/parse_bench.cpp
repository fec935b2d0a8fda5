// Message parsing throughput (MB/s) on a mixed corpus of the test fixtures, side by side with
// GMime 3 parsing the same messages into its MIME tree and decoding their text parts.
#include <benchmark/benchmark.h>
#include <gmime/gmime.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "mailmsg/mailmsg.h"

namespace {

const std::vector<std::string>& corpus() {
  static const std::vector<std::string> messages = [] {
    std::vector<std::string> out;
    std::filesystem::path dir =
        std::filesystem::path(PENWICK_SOURCE_DIR) / "tests/mailmsg/fixtures";
    std::vector<std::filesystem::path> files;
    for (const auto& e : std::filesystem::directory_iterator(dir)) {
      if (e.path().extension() == ".eml") files.push_back(e.path());
    }
    std::sort(files.begin(), files.end());
    for (const auto& f : files) {
      std::ifstream in(f, std::ios::binary);
      std::stringstream s;
      s << in.rdbuf();
      out.push_back(s.str());
    }
    return out;
  }();
  return messages;
}

int64_t corpusBytes() {
  int64_t n = 0;
  for (const auto& m : corpus()) n += static_cast<int64_t>(m.size());
  return n;
}

// The whole of Parse: MIME walk, decoding, picture headers and the HTML made into blocks.
void BM_Parse(benchmark::State& state) {
  for (auto _ : state) {
    for (const auto& m : corpus()) {
      auto p = mailmsg::Parse(m);
      benchmark::DoNotOptimize(p);
    }
  }
  state.SetBytesProcessed(state.iterations() * corpusBytes());
}
BENCHMARK(BM_Parse);

// Plain text the way a mail check meets it: a 150 KB body of short lines (each kept as its own
// paragraph), and a 150 KB body of hard-wrapped prose (lines joined again into paragraphs).
std::string plainMessage(bool prose) {
  std::string m =
      "From: Sender <sender@example.org>\r\nSubject: plain\r\nDate: Thu, 01 Jan 2026 10:00:00 "
      "+0000\r\n\r\n";
  const std::string words = "The quick brown fox jumps over the lazy dog and keeps on running, ";
  for (int line = 0; m.size() < 150000; ++line) {
    if (prose) {
      m += words + std::to_string(line) + (line % 8 == 7 ? "\r\n\r\n" : "\r\n");
    } else {
      m += "Body of m1, line " + std::to_string(m.size()) + ".\r\n";
    }
  }
  return m;
}

void BM_ParsePlain(benchmark::State& state) {
  const std::string m = plainMessage(state.range(0) == 1);
  for (auto _ : state) {
    auto p = mailmsg::Parse(m);
    benchmark::DoNotOptimize(p);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(m.size()));
}
BENCHMARK(BM_ParsePlain)->Arg(0)->Arg(1);

// The part of Parse that GMime also does: header, MIME tree, transfer and charset decoding of
// the text parts (plus reading picture headers, which GMime does not).
void BM_Walk(benchmark::State& state) {
  for (auto _ : state) {
    for (const auto& m : corpus()) {
      auto msg = mailmsg::ReadMessage(m);
      if (!msg) continue;
      mailmsg::parts p;
      const auto& f = msg->header;
      mailmsg::HeaderInfo h = mailmsg::Header(f);
      benchmark::DoNotOptimize(h);
      mailmsg::walk(p,
                    mailmsg::PartInfo{f.Get("Content-Type"),
                                      f.Get("Content-Transfer-Encoding"),
                                      f.Get("Content-Disposition"),
                                      {}},
                    msg->body, 0);
      benchmark::DoNotOptimize(p);
    }
  }
  state.SetBytesProcessed(state.iterations() * corpusBytes());
}
BENCHMARK(BM_Walk);

void decodeText(GMimeObject*, GMimeObject* part, gpointer data) {
  if (!GMIME_IS_TEXT_PART(part)) return;
  char* text = g_mime_text_part_get_text(GMIME_TEXT_PART(part));
  *static_cast<size_t*>(data) += text ? std::strlen(text) : 0;
  g_free(text);
}

// GMime: parse into its MIME tree, decode sender and subject, decode every text part to UTF-8.
void BM_GMime(benchmark::State& state) {
  g_mime_init();
  for (auto _ : state) {
    for (const auto& m : corpus()) {
      GMimeStream* stream = g_mime_stream_mem_new_with_buffer(m.data(), m.size());
      GMimeParser* parser = g_mime_parser_new_with_stream(stream);
      GMimeMessage* msg = g_mime_parser_construct_message(parser, nullptr);
      if (msg) {
        size_t bytes = 0;
        const char* subject = g_mime_message_get_subject(msg);
        InternetAddressList* from = g_mime_message_get_from(msg);
        GDateTime* date = g_mime_message_get_date(msg);
        benchmark::DoNotOptimize(subject);
        benchmark::DoNotOptimize(from);
        benchmark::DoNotOptimize(date);
        g_mime_message_foreach(msg, decodeText, &bytes);
        benchmark::DoNotOptimize(bytes);
        g_object_unref(msg);
      }
      g_object_unref(parser);
      g_object_unref(stream);
    }
  }
  state.SetBytesProcessed(state.iterations() * corpusBytes());
}
BENCHMARK(BM_GMime);

}  // namespace
