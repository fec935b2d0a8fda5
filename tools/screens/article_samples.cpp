/*
 * Supplies sample inputs for the gallery's label, save and article screens. Label lists and
 * save-menu rows are returned as named samples, and the rows come from the application's own
 * saveRows. InstallPictures gives the renderer a loader that serves made-up pictures by name. It
 * must run before articles are drawn, or every picture block finds nothing. ArticleSamples builds
 * four documents through the renderer's NewDoc, from a long illustrated article to one not yet
 * downloaded.
 */
#include "article_samples.h"

#include <cmath>
#include <map>

#include "app/save.h"

namespace screens {
namespace {

// A made-up photograph: sky, hills, a sun and a house, so scaling and placing are easy to judge.
std::shared_ptr<const base::Image> photo(int w, int h, int seed) {
  // fx and fy run from 0 to 1 across and down, and seed shifts the phases of the hill's waves so
  // each picture differs. At fx 0 with seed 1, the hill line is at 0.62 + 0.08·sin 1 + 0.04·sin 2,
  // about 0.72.
  base::Image img = base::Image::New(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      double fy = static_cast<double>(y) / h, fx = static_cast<double>(x) / w;
      double hill = 0.62 + 0.08 * std::sin(fx * 6.3 + seed) + 0.04 * std::sin(fx * 17 + seed * 2);
      double sx = fx - 0.75, sy = fy - 0.25;
      base::Color c;
      // The sun is centred at (0.75, 0.25). Weighting the two terms by the aspect ratio keeps it
      // round on wide and tall pictures. In a square picture its radius is the square root of
      // 0.006, about 0.077.
      if (sx * sx * w / h + sy * sy * h / w < 0.006)
        c = {250, 220, 120, 255};
      else if (fy < hill)
        c = {static_cast<uint8_t>(150 + 80 * fy), static_cast<uint8_t>(190 + 50 * fy), 240, 255};
      else
        c = {static_cast<uint8_t>(60 + 40 * fx), static_cast<uint8_t>(120 + 60 * (1 - fy)), 60, 255};
      // The house is tested last, so it covers sun, sky or ground alike. It straddles the hill
      // line from 0.15 above it to 0.05 below it.
      if (fx > 0.2 && fx < 0.35 && fy > hill - 0.15 && fy < hill + 0.05) c = {150, 60, 40, 255};
      img.Set(x, y, c);
    }
  return std::make_shared<const base::Image>(std::move(img));
}

// Each helper sets only the fields it names. For a picture, Text is the caption.
article::Block para(std::string t) { return {.Text = std::move(t)}; }
article::Block head(std::string t) { return {.Heading = true, .Text = std::move(t)}; }
article::Block pic(std::string name, std::string caption) { return {.Image = std::move(name), .Text = std::move(caption)}; }

}  // namespace

std::vector<std::pair<std::string, LabelsSample>> LabelsSamples() {
  std::vector<ui::LabelRow> rows = {
      {"Inbox", false, false},
      {"Sent", false, true},
      {"Drafts", false, true},
      {"Trash", false, true},
      {"Junk", false, true},
      {"Garden committee", true, false},
      {"Receipts/2026", false, false},
      {"Travel", false, false},
      {"Νέα από την Αθήνα", false, false},
      {"Работа", false, false},
      {"Projects/2026/Renovation of the old mill house and garden, with the long list of contractors", false, false},
      {"Family", false, false},
      {"Newsletters", false, false},
      {"Archive", false, true},
  };
  // Four samples: the full list of fourteen rows, the same rows with 9 in place of 0, a two-row
  // list, and an empty list. The list mixes scripts and has one very long nested name.
  return {{"labels", {"Gmail", rows, 0}},
          {"labels-lastpage", {"Gmail", rows, 9}},
          {"labels-inbox-current", {"Work (Fastmail)", {{"Inbox", true, false}, {"Sent", false, true}}, 0}},
          {"labels-empty", {"Club", {}, 0}}};
}

// The save screen in each of its states, with the rows and texts the application builds.
std::vector<std::pair<std::string, MenuSample>> MenuSamples() {
  app::Msg m;
  m.Files = {{"Programme-2026.pdf", ""}, {"Water rota, summer.pdf", ""}};
  m.Links = {{"Annual report (PDF)", "https://www.allotments.example.org/docs/annual-report-2025.pdf"}};
  const std::string link = m.Links[0].URL;
  // m is captured by reference, so the changes to m.Saved between calls show in the samples made
  // after them. results and failed are keyed by "email", a file's name, or the link's URL.
  auto sample = [&](const std::map<std::string, std::string>& results, const std::map<std::string, bool>& failed) {
    return MenuSample{app::kSaveTitle, app::saveRows(m, 7, results, failed), app::kSaveNote};
  };
  std::vector<std::pair<std::string, MenuSample>> out;
  out.push_back({"save-nothing", sample({}, {})});
  out.push_back({"save-saving", sample({{"email", app::kSaving}, {link, app::kDownloading}}, {})});
  // Marks one attachment as already saved, for the saved sample only.
  m.Saved = {{"Water rota, summer.pdf", true}};
  out.push_back({"save-saved",
                 sample({{"email", "Saved to the \"Penwick\" folder as \"Minutes of Tuesday's allotment committee\"."},
                         {link, "Saved to the \"Penwick\" folder as \"annual-report-2025\" (1843 KB)."}},
                        {})});
  // Cleared so that the failed sample starts with nothing saved.
  m.Saved.clear();
  out.push_back({"save-failed",
                 sample({{"Programme-2026.pdf", "Could not save: the tablet's library folder was not found"},
                         {link, "Could not fetch it: the site wants you to sign in first (it answered 403). Open the "
                                "link in a browser on your computer."}},
                        {{"Programme-2026.pdf", true}, {link, true}})});
  return out;
}

void InstallPictures(ui::Renderer& r) {
  // The map is shared with the loader, so the pictures stay alive after this function returns.
  // Their sizes cover wide, small, tall and banner shapes.
  auto pics = std::make_shared<std::map<std::string, std::shared_ptr<const base::Image>>>();
  (*pics)["wide"] = photo(1360, 760, 1);
  (*pics)["small"] = photo(220, 140, 2);
  (*pics)["tall"] = photo(700, 1400, 3);
  (*pics)["banner"] = photo(1200, 300, 4);
  r.Load = [pics](const std::string& name) -> std::shared_ptr<const base::Image> {
    auto it = pics->find(name);
    // Names not in the map, such as "missing", load as null.
    return it == pics->end() ? nullptr : it->second;
  };
}

std::vector<std::pair<std::string, ui::Doc>> ArticleSamples(ui::Renderer& r) {
  // The article opens with a banner without caption, mixes paragraphs in three scripts with
  // pictures of every shape, and ends with a picture the loader cannot supply.
  std::vector<article::Block> blocks = {
      pic("banner", ""),
      para("Dear members, spring has arrived at the allotments and with it the first working day of the "
           "season. Thank you to everyone who came along on Saturday: we cleared the east path, rebuilt two "
           "compost bays and planted the new hedge along the fence."),
      pic("wide", "The new compost bays near the east gate, built from reclaimed pallets by the Saturday team. "
                  "Please keep the lids closed so the heat stays in."),
      para("The water rota for the summer months is attached. Each plot holder takes one week; if your week "
           "does not suit you, swap directly with another member and let the secretary know."),
      head("Seed exchange"),
      para("Bring your spare seeds to the shed on the first Sunday of the month. Label them with the variety "
           "and the year; we will sort them into the tins by family."),
      para("Νέα από τον κήπο: οι ντομάτες φυτεύτηκαν νωρίς φέτος και ο καιρός είναι καλός. Ευχαριστούμε όλους."),
      pic("small", "Our smallest helper."),
      para("Привет всем! В субботу мы посадили новую живую изгородь. Спасибо за помощь и до встречи в саду."),
      pic("tall", "The old pear tree after pruning: it was cut back by a third, and the dead wood went to the "
                  "bonfire corner. It should flower well in April, and we hope for a good crop of pears in "
                  "the autumn, enough for the harvest supper and the jam stall at the summer fair, which "
                  "always sells out by noon."),
      pic("missing", "This caption belongs to a picture that could not be loaded; it must not show."),
  };
  // Six numbered minutes paragraphs, items 1 to 6, lengthen the article after its pictures.
  for (int i = 0; i < 6; ++i)
    blocks.push_back(para("Minutes, item " + std::to_string(i + 1) +
                          ": the committee discussed the shed roof, the tool inventory, the bonfire rules and "
                          "the open day in June. It was agreed to ask the council for a second water butt and to "
                          "repaint the notice board before the open day."));
  std::string note =
      "Labels: Garden, Committee. Attached PDF: Programme-2026.pdf, Water-rota.pdf — tap SAVE to put it in your "
      "library. Other attachments (not downloaded): minutes.docx.";
  // NewDoc takes the title, the account's tab name, the sender line, the blocks and the closing
  // note. Here the long title and sender line are set against the long article.
  ui::Doc d = r.NewDoc(
      "Minutes of Tuesday's allotment committee meeting: water rota, compost bays, the seed exchange and the "
      "open day in June",
      "Work (Fastmail)",
      "From Margarethe Oberholzer-Vandenbroucke <margarethe.oberholzer-vandenbroucke@allotments.example.org>  ·  "
      "Tue, Mar 3, 2026 at 9:12 AM",
      blocks, note);
  // Only the long article gets all three of Save, Reply and Forward. The short message gets Reply,
  // the newsletter Save, and the undownloaded one none.
  d.Save = d.Reply = d.Forward = true;

  ui::Doc shortDoc = r.NewDoc("Sunday lunch?", "Home", "From Mum <mum@example.org>  ·  Sun, Mar 1, 2026 at 10:00 AM",
                              {para("Are you coming on Sunday? Dad is making the lamb.")},
                              "You replied from this tablet on Mar 1 at 11:20 AM.");
  shortDoc.Reply = true;

  // A newsletter whose sections have headings and whose pictures do not fit the rest of their
  // page: each is shown smaller there when at least half of it fits, rather than moving on.
  std::vector<article::Block> letter = {
      head("The mill at harvest time"),
      para("The old mill opened its doors for the harvest weekend. Visitors saw the wheel turn for the first "
           "time in twenty years, and the bakery sold out of bread made from its own flour by noon."),
      para("Thank you to the volunteers who painted the sluice gates and cleared the race."),
      pic("tall", "The wheel turning again, seen from the footbridge."),
      head("Dates for the winter"),
      para("The mill closes for repairs from November to February. The shop stays open on Saturdays."),
      para("Guided walks along the river start at the car park at ten; bring boots, the path is muddy."),
      para("The annual meeting is on the last Thursday of January in the village hall."),
      pic("wide", "The volunteers of the harvest weekend."),
      para("See you at the mill."),
  };
  ui::Doc fitted = r.NewDoc("Lantern: news from the mill, autumn issue", "Home",
                            "From The Mill Trust <lantern@mill-trust.example.org>  ·  Sat, Oct 3, 2026 at 8:00 AM",
                            letter, "");
  fitted.Save = true;

  // An empty title and no blocks, so only the note speaks for the message.
  ui::Doc empty = r.NewDoc("", "Club", "From Pat", {},
                           "This message has not been downloaded yet. Tap BACK, then REFRESH while on Wi-Fi.");
  // Each document is moved into the list under the name its screen is drawn with.
  return {{"article", std::move(d)}, {"article-short", std::move(shortDoc)},
          {"article-fitted", std::move(fitted)}, {"article-notdownloaded", std::move(empty)}};
}

}  // namespace screens
