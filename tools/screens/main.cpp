// screens <folder>: draws every screen with sample data into PNG files, for the Paper Pro and
// the Paper Pro Move, upright and in landscape.
#include <cstdio>
#include <filesystem>
#include <string>

#include "pngio.h"
#include "samples.h"
#include "ui/inbox.h"
#include "ui/ui.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: screens <output folder>\n");
    return 2;
  }
  std::filesystem::path dir = argv[1];
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) {
    std::fprintf(stderr, "screens: %s: %s\n", dir.c_str(), ec.message().c_str());
    return 1;
  }
  int written = 0;
  for (ui::Device d : {ui::PaperPro, ui::PaperProMove}) {
    ui::SetupRot(d, 0);
    ui::Renderer r = ui::NewRenderer();  // the faces depend on the model only
    for (int rot : {0, 1}) {
      ui::SetupRot(d, rot);
      std::string prefix = std::string(d == ui::PaperPro ? "pro" : "move") + (rot ? "-landscape-" : "-upright-");
      for (auto& [name, view] : screens::InboxSamples()) {
        auto [img, lay] = r.Inbox(view);
        std::filesystem::path out = dir / (prefix + name + ".png");
        if (auto st = pngio::Write(out, img); !st) {
          std::fprintf(stderr, "screens: %s\n", st.error().What().c_str());
          return 1;
        }
        ++written;
      }
    }
  }
  std::printf("screens: wrote %d pictures to %s\n", written, dir.c_str());
  return 0;
}
