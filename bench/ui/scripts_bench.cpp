// Mail in the scripts beyond Latin: turning a page of a long Japanese or Arabic message, the inbox
// with rows in mixed scripts, and opening the longest demo message (and the Japanese one), on
// each tablet; compare with BM_FrameMemcpy of the same run.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/files.h"
#include "mailmsg/mailmsg.h"
#include "ui/doc.h"
#include "ui/inbox.h"
#include "ui/ui.h"

namespace {

const char* const kJapanese =
    "皆さん、こんにちは。来週の読書会は、いつもの図書館ではなく駅前の喫茶店で開くことになりました。"
    "時間は土曜日の午後二時からです。今回の本は「雪国」です。まだ読み終わっていない方も、気軽に参加して"
    "ください。感想を一言ずつ話してもらえると嬉しいです。";
const char* const kArabic =
    "مرحباً يا أصدقائي، يسعدني أن أدعوكم إلى عشاء صغير في بيتي يوم الجمعة القادم عند الساعة السابعة مساءً. "
    "سأطبخ المقلوبة، ومن يريد أن يحضر حلوى فأهلاً وسهلاً. العنوان: شارع الزيتون رقم 12، الطابق الثاني. "
    "أرجو أن تخبروني قبل يوم الأربعاء إذا كنتم ستأتون.";

// The tablet is the second argument: the Paper Pro (0) or the Paper Pro Move (1).
void setup(const benchmark::State& state) { ui::SetupRot(state.range(1) ? ui::PaperProMove : ui::PaperPro, 0); }

// Argument 0: Japanese (0) or Arabic (1).
void BM_ScriptPage(benchmark::State& state) {
  setup(state);
  ui::Renderer r = ui::NewRenderer();
  std::vector<article::Block> blocks;
  for (int s = 0; s < 8; ++s) {
    blocks.push_back({.Heading = true, .Text = state.range(0) ? "الفصل " + std::to_string(s + 1) : "第" + std::to_string(s + 1) + "章"});
    for (int p = 0; p < 4; ++p) blocks.push_back({.Text = state.range(0) ? kArabic : kJapanese});
  }
  ui::Doc d = r.NewDoc(state.range(0) ? "دعوة إلى عشاء" : "読書会のお知らせ", "Home", "From A", blocks, "");
  for (int p = 0; p < d.Pages(); ++p) r.Article(d, p);
  int p = 0;
  for (auto _ : state) {
    base::Image img = r.Article(d, p);
    p = (p + 1) % d.Pages();
    benchmark::DoNotOptimize(img.pix.data());
    ui::Recycle(std::move(img));
  }
}

ui::InboxView mixedPage() {
  ui::InboxView v;
  v.Accounts = {"Work (Fastmail)", "Home", "Gmail"};
  v.Now = absl::FromUnixSeconds(1'800'000'000);
  v.Checked = v.Now - absl::Minutes(12);
  v.Loc = absl::UTCTimeZone();
  v.Label = "Inbox";
  v.ShowLabel = true;
  v.CanSelect = true;
  struct sample {
    const char *from, *subject, *snippet;
  } const samples[] = {
      {"佐藤 美咲", "来週の読書会について", kJapanese},
      {"ليلى حداد", "دعوة إلى عشاء يوم الجمعة", kArabic},
      {"王小明", "周末去爬山吗？", "你好！这个周六天气很好，我们打算去香山爬山。早上八点在地铁站门口集合。"},
      {"דנה לוי", "תזכורת: אסיפת הורים ביום שני", "שלום לכולם, אסיפת ההורים תתקיים ביום שני הקרוב בשעה 18:30."},
      {"प्रिया शर्मा", "दिवाली की छुट्टियों की योजना", "नमस्ते दीदी, इस बार दिवाली पर हम सब जयपुर में दादी के घर मिल रहे हैं।"},
      {"สมชาย ใจดี", "นัดทานข้าวเย็นวันศุกร์นี้", "สวัสดีครับทุกคน วันศุกร์นี้เราจะไปทานข้าวเย็นกันที่ร้านอาหารริมแม่น้ำ"},
      {"김지은", "다음 주 회의 일정 변경 안내", "안녕하세요. 다음 주 화요일 회의가 수요일 오후 3시로 변경되었습니다."},
      {"Margarethe Oberholzer", "Minutes of the committee meeting", "Dear all, please find the minutes attached."},
  };
  for (int i = 0; i < 50; ++i) {
    const sample& s = samples[i % std::size(samples)];
    ui::Row r;
    r.From = s.from;
    r.Subject = s.subject;
    r.Snippet = s.snippet;
    r.Date = v.Now - absl::Hours(7 * i);
    r.Unread = i % 3 == 0;
    v.Rows.push_back(r);
  }
  return v;
}

// Argument: the Paper Pro (0) or the Paper Pro Move (1).
void BM_InboxMixedScripts(benchmark::State& state) {
  ui::SetupRot(state.range(0) ? ui::PaperProMove : ui::PaperPro, 0);
  ui::Renderer r = ui::NewRenderer();
  ui::InboxView v = mixedPage();
  r.Inbox(v);  // the glyphs are rendered once, as after the first screen
  for (auto _ : state) {
    auto [img, lay] = r.Inbox(v);
    benchmark::DoNotOptimize(img.pix.data());
  }
}

// The demo message with the most text, or the Japanese letter, as parsed when it was fetched.
std::pair<std::string, std::vector<article::Block>> demoMessage(bool japanese) {
  std::pair<std::string, std::vector<article::Block>> best;
  size_t most = 0;
  for (const auto& e : std::filesystem::recursive_directory_iterator(PENWICK_SOURCE_DIR "/scripts/demo/mail")) {
    if (e.path().extension() != ".eml" || (japanese && e.path().filename() != "04-kyoto.eml")) continue;
    auto raw = base::ReadFile(e.path().string(), 1 << 20);
    if (!raw) continue;
    auto parsed = mailmsg::Parse(*raw);
    if (!parsed) continue;
    size_t n = 0;
    for (const article::Block& b : parsed->Blocks) n += b.Text.size();
    if (n > most) most = n, best = {parsed->Subject, parsed->Blocks};
  }
  return best;
}

// Argument 0: the longest demo message (0) or the Japanese one (1).
void BM_OpenDemoMessage(benchmark::State& state) {
  setup(state);
  ui::Renderer r = ui::NewRenderer();
  auto [subject, blocks] = demoMessage(state.range(0) == 1);
  if (blocks.empty()) state.SkipWithError("no demo message");
  r.Article(r.NewDoc("Warm-up", "Home", "From A", blocks, ""), 0);  // fonts opened as after start
  int pages = 0;
  for (auto _ : state) {
    ui::Doc d = r.NewDoc(subject, "Home", "From A <a@example.org>  ·  Tue, Mar 3, 2026 at 9:12 AM", blocks, "");
    base::Image img = r.Article(d, 0);
    pages = d.Pages();
    benchmark::DoNotOptimize(img.pix.data());
    ui::Recycle(std::move(img));
  }
  state.counters["pages"] = pages;
}

BENCHMARK(BM_ScriptPage)->ArgsProduct({{0, 1}, {0, 1}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InboxMixedScripts)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenDemoMessage)->ArgsProduct({{0, 1}, {0, 1}})->Unit(benchmark::kMillisecond);

}  // namespace
