// screens <folder>: draws every screen with sample data into PNG files, for the Paper Pro and
// the Paper Pro Move, upright and in landscape.
// screens -compare <folder>: draws a few screens with each candidate font family side by side.
#include <cstdio>
#include <filesystem>
#include <string>

#include "pngio.h"
#include "account_samples.h"
#include "article_samples.h"
#include "compare.h"
#include "reply_samples.h"
#include "samples.h"
#include "script_samples.h"
#include "ui/doc.h"
#include "ui/inbox.h"
#include "ui/settings.h"
#include "ui/ui.h"

int main(int argc, char** argv) {
  const bool compare = argc == 3 && std::string(argv[1]) == "-compare";
  if (argc != 2 && !compare) {
    std::fprintf(stderr, "usage: screens [-compare] <output folder>\n");
    return 2;
  }
  std::filesystem::path dir = argv[argc - 1];
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) {
    std::fprintf(stderr, "screens: %s: %s\n", dir.c_str(), ec.message().c_str());
    return 1;
  }
  if (compare) {
    int n = screens::WriteComparison(dir);
    if (n < 0) return 1;
    std::printf("screens: wrote %d comparison pictures to %s\n", n, dir.c_str());
    return 0;
  }
  int written = 0;
  for (ui::Device d : {ui::PaperPro, ui::PaperProMove}) {
    ui::SetupRot(d, 0);
    ui::Renderer r = ui::NewRenderer();  // the faces depend on the model only
    screens::InstallPictures(r);
    for (int rot : {0, 1}) {
      ui::SetupRot(d, rot);
      r.Reset();  // as on a rotation: the keyboard caches depend on the geometry
      std::string prefix = std::string(d == ui::PaperPro ? "pro" : "move") + (rot ? "-landscape-" : "-upright-");
      auto put = [&](const std::string& name, const base::Image& img) {
        std::filesystem::path out = dir / (prefix + name + ".png");
        if (auto st = pngio::Write(out, img); !st) {
          std::fprintf(stderr, "screens: %s\n", st.error().What().c_str());
          return false;
        }
        ++written;
        return true;
      };
      for (auto& [name, view] : screens::InboxSamples())
        if (!put(name, r.Inbox(view).first)) return 1;
      for (auto& [name, view] : screens::ScriptInboxSamples())
        if (!put(name, r.Inbox(view).first)) return 1;
      for (auto& [name, s] : screens::LabelsSamples())
        if (!put(name, r.Labels(s.account, s.rows, s.page).first)) return 1;
      for (auto& [name, s] : screens::MenuSamples())
        if (!put(name, r.Menu(s.title, s.rows, s.note).first)) return 1;
      if (!screens::PutAccountScreens(r, put)) return 1;
      auto articles = screens::ArticleSamples(r), scripts = screens::ScriptArticleSamples(r);
      articles.insert(articles.end(), std::make_move_iterator(scripts.begin()), std::make_move_iterator(scripts.end()));
      for (auto& [name, doc] : articles) {
        int n = doc.Pages();
        if (!put(name + "-first", r.Article(doc, 0))) return 1;
        if (n > 2 && !put(name + "-middle", r.Article(doc, n / 2))) return 1;
        if (n > 1 && !put(name + "-last", r.Article(doc, n - 1))) return 1;
      }
      // The long article at each other text size: its first and second page.
      for (int size = 1; size <= ui::kTextSteps; ++size) {
        if (size == 2) continue;  // the size every article above is drawn at
        r.TextSize = size;
        ui::Doc doc = std::move(screens::ArticleSamples(r).front().second);
        r.TextSize = 2;
        std::string name = "article-size";
        name += std::to_string(size);
        if (!put(name + "-first", r.Article(doc, 0))) return 1;
        if (doc.Pages() > 1 && !put(name + "-second", r.Article(doc, 1))) return 1;
      }
      if (!put("settings", r.Settings(ui::SettingsView{}).first)) return 1;
      ui::SettingsView changed{.TextSize = 4, .WebImages = false, .DeepEvery = 10, .CheckEvery = 60,
                               .Note = "Could not write settings.json: No space left on device",
                               .NoteBad = true};
      if (!put("settings-changed", r.Settings(changed).first)) return 1;
      if (!screens::ReplyScreens(r, put)) return 1;
    }
  }
  std::printf("screens: wrote %d pictures to %s\n", written, dir.c_str());
  return 0;
}
