/*
 * Builds the non-Latin sample screens from one table of letters. ScriptInboxSamples turns each
 * letter into an inbox row and slips one Latin row in among them. ScriptArticleSamples turns each
 * letter into a rendered article whose paragraphs become blocks. Both read the same static table,
 * so a letter added there shows up in the inbox and as its own article.
 */
#include "script_samples.h"

#include <absl/time/civil_time.h>

namespace screens {
namespace {

// One sample letter. paras must not be empty, because its first paragraph becomes the inbox
// snippet.
struct letter {
  const char* name;  // the picture's name after "article-"
  const char* from;
  const char* address;
  const char* subject;
  std::vector<const char*> paras;  // a paragraph starting with "#" is a heading
};

// The table is built on the first call and kept for the program's life, so the returned reference
// stays valid and callers may call letters() again and again.
const std::vector<letter>& letters() {
  static const std::vector<letter> all = {
      {"japanese", "佐藤 美咲", "misaki.sato@example.jp", "来週の読書会について",
       {"皆さん、こんにちは。来週の読書会は、いつもの図書館ではなく駅前の喫茶店で開くことになりました。"
        "時間は土曜日の午後二時からです。",
        "今回の本は「雪国」です。まだ読み終わっていない方も、気軽に参加してください。感想を一言ずつ"
        "話してもらえると嬉しいです。",
        "#持ち物",
        "本と筆記用具をお持ちください。コーヒー代は各自でお願いします。当日お会いできるのを楽しみに"
        "しています。"}},
      {"chinese", "王小明", "xiaoming.wang@example.cn", "周末去爬山吗？",
       {"你好！这个周六天气很好，我们打算去香山爬山。早上八点在地铁站门口集合，大概下午四点回来。",
        "记得带水和午饭，山上的小卖部很贵。如果你想来，请在周四之前告诉我，我好安排车。",
        "附言：也歡迎帶朋友一起來，人多更熱鬧。"}},
      {"korean", "김지은", "jieun.kim@example.kr", "다음 주 회의 일정 변경 안내",
       {"안녕하세요. 다음 주 화요일 회의가 수요일 오후 3시로 변경되었습니다. 장소는 그대로 3층 "
        "회의실입니다.",
        "발표 자료는 월요일까지 공유 폴더에 올려 주세요. 궁금한 점이 있으면 언제든지 연락 주십시오.",
        "감사합니다."}},
      {"arabic", "ليلى حداد", "layla.haddad@example.org", "دعوة إلى عشاء يوم الجمعة",
       {"مرحباً يا أصدقائي، يسعدني أن أدعوكم إلى عشاء صغير في بيتي يوم الجمعة القادم عند الساعة "
        "السابعة مساءً.",
        "سأطبخ المقلوبة، ومن يريد أن يحضر حلوى فأهلاً وسهلاً. العنوان: شارع الزيتون رقم 12، الطابق "
        "الثاني.",
        "أرجو أن تخبروني قبل يوم الأربعاء إذا كنتم ستأتون. مع أطيب التحيات، ليلى"}},
      {"hebrew", "דנה לוי", "dana.levi@example.org.il", "תזכורת: אסיפת הורים ביום שני",
       {"שלום לכולם, אסיפת ההורים תתקיים ביום שני הקרוב בשעה 18:30 בכיתה של שכבה ד׳.",
        "נדבר על הטיול השנתי ועל לוח הזמנים של המבחנים. מי שלא יכול להגיע מוזמן לשלוח לי שאלות "
        "במייל.",
        "תודה, דנה"}},
      {"hindi", "प्रिया शर्मा", "priya.sharma@example.in", "दिवाली की छुट्टियों की योजना",
       {"नमस्ते दीदी, इस बार दिवाली पर हम सब जयपुर में दादी के घर मिल रहे हैं। हमारी ट्रेन शुक्रवार "
        "सुबह सात बजे की है।",
        "माँ ने कहा है कि आप अपनी मशहूर गुजिया ज़रूर बनाइए। बच्चे अभी से पटाखों की बातें कर रहे हैं।",
        "जल्दी जवाब दीजिए। आपकी प्रिया"}},
      {"thai", "สมชาย ใจดี", "somchai@example.co.th", "นัดทานข้าวเย็นวันศุกร์นี้",
       {"สวัสดีครับทุกคน วันศุกร์นี้เราจะไปทานข้าวเย็นกันที่ร้านอาหารริมแม่น้ำตอนหกโมงเย็นครับ",
        "ถ้าใครจะมาช้า ช่วยส่งข้อความบอกผมด้วยนะครับ ผมจะจองโต๊ะไว้ให้สิบคน",
        "ขอบคุณครับ สมชาย"}},
  };
  return all;
}

// Sample times are minutes of one fixed month in UTC, so views look the same on every machine and
// in every local zone.
absl::Time at(int d, int h, int mi) {
  return absl::FromCivil(absl::CivilMinute(2026, 3, d, h, mi), absl::UTCTimeZone());
}

ui::Row row(const letter& l, int i) {
  ui::Row r;
  r.From = l.from;
  r.Subject = l.subject;
  r.Snippet = l.paras[0];
  // Later letters move back in time. For example, i = 4 gives at(2, 5, 40). For i = 6 the minute
  // is 60, which the civil-time type carries into the next hour, giving 4:00 on day 1.
  r.Date = at(3 - i / 3, 9 - i, 10 * i);
  // Every other row is unread, starting with the first, so both styles appear among the scripts.
  r.Unread = i % 2 == 0;
  return r;
}

// Now and Checked are fixed and later than every row's date, so the view never depends on the real
// clock.
ui::InboxView view(std::vector<ui::Row> rows) {
  ui::InboxView v;
  v.Accounts = {"Home", "Work"};
  v.Rows = std::move(rows);
  v.Now = at(3, 10, 42);
  v.Loc = absl::UTCTimeZone();
  v.Checked = at(3, 10, 5);
  v.Label = "Inbox";
  v.ShowLabel = true;
  v.CanSelect = true;
  return v;
}

}  // namespace

std::vector<std::pair<std::string, ui::InboxView>> ScriptInboxSamples() {
  std::vector<ui::Row> rows;
  for (size_t i = 0; i < letters().size(); ++i) rows.push_back(row(letters()[i], static_cast<int>(i)));
  // Latin rows between them, one with a foreign name in it.
  ui::Row latin;
  latin.From = "Mira Holm";
  latin.Subject = "Photos from Kyoto (京都) and Chiang Mai (เชียงใหม่)";
  latin.Snippet = "The pictures are in the shared folder; the one of the lanterns is my favourite.";
  latin.Date = at(1, 18, 0);
  // The Latin row goes after the first three letter rows, so it sits between non-Latin rows.
  rows.insert(rows.begin() + 3, latin);
  return {{"inbox-scripts", view(std::move(rows))}};
}

std::vector<std::pair<std::string, ui::Doc>> ScriptArticleSamples(ui::Renderer& r) {
  std::vector<std::pair<std::string, ui::Doc>> out;
  for (const letter& l : letters()) {
    std::vector<article::Block> blocks;
    for (const char* p : l.paras) {
      std::string t = p;
      // A leading '#' marks a heading. Only that one character is dropped, so a space after it
      // would stay in the text.
      bool heading = t.starts_with('#');
      blocks.push_back({.Heading = heading, .Text = heading ? t.substr(1) : t});
    }
    // The sent line is the same fixed text for every letter and has nothing to do with the row
    // dates in the inbox sample.
    std::string envelope = std::string("From ") + l.from + " <" + l.address + ">  ·  Tue, Mar 3, 2026 at 9:12 AM";
    ui::Doc d = r.NewDoc(l.subject, "Home", envelope, blocks, "");
    d.Reply = true;
    // Picture names are "article-" plus the letter's name, for example "article-thai".
    out.emplace_back(std::string("article-") + l.name, std::move(d));
  }
  return out;
}

}  // namespace screens
