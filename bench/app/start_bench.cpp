// Start-up with a full mail cache (4 accounts x 50 messages with their bodies, from senders of
// many scripts): from making the application to the first presented frame, beside reading and
// parsing that mail.json alone.
// Each start makes a new application, so fonts and glyphs start cold as when a user starts it.
#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>

#include "absl/time/clock.h"
#include "app/app.h"
#include "base/files.h"
#include "store/store.h"
#include "testing/servers.h"
#include "ui/ui.h"

namespace {

struct firstFrame : app::Display {
  bool shown = false;
  void DeepRefresh() override {}
  void Present(const base::Image&) override { shown = true; }
};

// Senders who write in the scripts mail arrives in, so the first frame shapes and draws them all.
struct letter {
  const char *from, *subject, *opening;
};
const letter kLetters[] = {
    {"Sender", "A newsletter issue about things, number", "Dear readers, this issue is about things."},
    {"佐藤 美咲", "来週の読書会について", "皆さん、こんにちは。来週の読書会は駅前の喫茶店で開きます。"},
    {"ليلى حداد", "دعوة إلى عشاء يوم الجمعة", "مرحباً يا أصدقائي، يسعدني أن أدعوكم إلى عشاء صغير في بيتي."},
    {"王小明", "周末去爬山吗？", "你好！这个周六天气很好，我们打算去香山爬山。"},
    {"דנה לוי", "תזכורת: אסיפת הורים ביום שני", "שלום לכולם, אסיפת ההורים תתקיים ביום שני הקרוב."},
    {"प्रिया शर्मा", "दिवाली की छुट्टियों की योजना", "नमस्ते दीदी, इस बार दिवाली पर हम सब जयपुर में मिल रहे हैं।"},
    {"สมชาย ใจดี", "นัดทานข้าวเย็นวันศุกร์นี้", "สวัสดีครับทุกคน วันศุกร์นี้เราจะไปทานข้าวเย็นกัน"},
    {"김지은", "다음 주 회의 일정 변경 안내", "안녕하세요. 다음 주 화요일 회의가 수요일로 변경되었습니다."},
};

// A cache of 4 accounts x 50 messages, each with about 40 paragraphs of text and two pictures,
// from senders of many scripts.
struct cacheDir {
  testkit::TempDir dir;
  std::vector<imap::Account> accounts;
  size_t bytes = 0;
  cacheDir() {
    app::saved s;
    s.Updated = absl::Now();
    for (int a = 0; a < 4; a++) {
      imap::Account acc{.Name = "Account " + std::to_string(a), .Host = "imap.example.org",
                        .User = "user" + std::to_string(a) + "@example.org"};
      accounts.push_back(acc);
      app::box& b = s.Boxes[app::boxKey(acc.User, "")];
      b.Validity = 77;
      for (uint32_t i = 0; i < 50; i++) {
        app::Msg m;
        m.UID = 1000 - i;
        const letter& l = kLetters[i % std::size(kLetters)];
        m.From = l.from;
        m.Addr = "sender" + std::to_string(i) + "@example.org";
        m.Subject = l.subject + (" " + std::to_string(i));
        m.Blocks.push_back({false, "", l.opening});
        m.Date = absl::Now() - absl::Hours(i);
        m.Unread = i % 3 == 0;
        m.HasBody = true;
        m.MsgID = "<" + std::to_string(i) + "@example.org>";
        for (int p = 0; p < 40; p++) {
          m.Blocks.push_back({false, "",
                              "Paragraph " + std::to_string(p) +
                                  " of the message, with enough words in it to look like a real "
                                  "paragraph of a newsletter: café, naïve, déjà vu, and so on."});
          if (p % 20 == 5) m.Blocks.push_back({false, dir.Path() + "/img/x" + std::to_string(p) + ".jpg", "A caption"});
        }
        b.Msgs.push_back(std::move(m));
      }
      s.Labels[acc.User] = {{"INBOX", "Inbox", imap::BoxKind::Inbox}, {"Work", "Work", imap::BoxKind::Folder}};
    }
    std::string text = app::encodeSaved(s);
    bytes = text.size();
    if (!base::WriteFileWhole(dir.Path() + "/mail.json", text, 0600)) std::abort();
  }
};

cacheDir& cache() {
  static cacheDir* c = new cacheDir();
  return *c;
}

void BM_StartToFirstFrame(benchmark::State& state) {
  cacheDir& c = cache();
  ui::SetupRot(ui::PaperPro, 0);
  for (auto _ : state) {
    firstFrame d;
    app::Config cfg;
    cfg.DataDir = c.dir.Path();
    cfg.Accounts = c.accounts;
    auto a = app::New(&d, cfg);
    a->Start(base::Context::Background());
    if (!d.shown) state.SkipWithError("no frame");
    state.PauseTiming();
    a.reset();
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<int64_t>(c.bytes) * state.iterations());
}

void BM_ReadAndParseJSON(benchmark::State& state) {
  cacheDir& c = cache();
  for (auto _ : state) {
    auto text = base::ReadFile(c.dir.Path() + "/mail.json", 1u << 30);
    auto j = nlohmann::json::parse(*text);
    benchmark::DoNotOptimize(j);
  }
  state.SetBytesProcessed(static_cast<int64_t>(c.bytes) * state.iterations());
}

BENCHMARK(BM_StartToFirstFrame)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadAndParseJSON)->Unit(benchmark::kMillisecond)->UseRealTime();

// Writing the cache back, as the first open of a message does: encoding the whole of it, and
// writing the encoded text to mail.json, apart.
void BM_EncodeCache(benchmark::State& state) {
  cacheDir& c = cache();
  auto text = base::ReadFile(c.dir.Path() + "/mail.json", 1u << 30);
  const app::saved s = store::decodeSaved(text.value_or(""));
  for (auto _ : state) benchmark::DoNotOptimize(app::encodeSaved(s));
  state.SetBytesProcessed(static_cast<int64_t>(c.bytes) * state.iterations());
}

void BM_WriteCache(benchmark::State& state) {
  cacheDir& c = cache();
  auto text = base::ReadFile(c.dir.Path() + "/mail.json", 1u << 30);
  for (auto _ : state) {
    if (!base::WriteFileWhole(c.dir.Path() + "/mail.json", *text, 0600)) state.SkipWithError("not written");
  }
  state.SetBytesProcessed(static_cast<int64_t>(c.bytes) * state.iterations());
}

BENCHMARK(BM_EncodeCache)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WriteCache)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
