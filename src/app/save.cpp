// The save screen of an open message: the message itself as a PDF of its pages, each attached PDF
// as it came, and each link to a PDF, all put into the library's "Penwick" folder.
#include "app/save.h"

#include <sys/stat.h>

#include "absl/synchronization/mutex.h"
#include "absl/time/time.h"
#include "app/app.h"
#include "base/files.h"
#include "pdfout/document.h"
#include "ui/doc.h"
#include "ui/print.h"
#include "rmlib/rmlib.h"

namespace app {

namespace {

constexpr char kAlreadySaved[] =
    "Already in your library, in the \"Penwick\" folder. Tap to save another copy.";
constexpr char kAboutFile[] = "The attached PDF, as the sender made it.";
constexpr char kAboutLink[] =
    "Follows this button and saves the PDF it leads to. Needs Wi-Fi, and only works if the site "
    "gives the file without signing in.";
constexpr char kNoLibrary[] = "the tablet's library folder was not found";

bool isFolder(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// What SAVE makes of the message: a document of its own pages, not pictures of the screen.
std::string aboutEmail(int pages) {
  std::string s = "A PDF of ";
  s += pages == 1 ? std::string("1 page") : std::to_string(pages) + " pages";
  s += ": the message's text, pictures and envelope, without the screen's buttons.";
  return s;
}

}  // namespace

std::vector<ui::MenuRow> saveRows(const Msg& m, int pages,
                                  const std::map<std::string, std::string>& results,
                                  const std::map<std::string, bool>& failed) {
  std::vector<ui::MenuRow> rows;
  auto add = [&](std::string title, const std::string& key, std::string about) {
    ui::MenuRow row{std::move(title), "", false, false};
    if (auto it = results.find(key); it != results.end()) {
      auto bad = failed.find(key);
      row.Sub = it->second;
      row.Bad = bad != failed.end() && bad->second;
      row.Done = !row.Bad;  // a download under way shows as marked too
    } else if (auto s = m.Saved.find(key); s != m.Saved.end() && s->second) {
      row.Sub = kAlreadySaved;
      row.Done = true;
    } else {
      row.Sub = std::move(about);
    }
    rows.push_back(std::move(row));
  };
  add("Export this email as a PDF", kEmailKey, aboutEmail(pages));
  for (const SavedFile& f : m.Files) add("Save " + f.Name, f.Name, kAboutFile);
  for (const mailmsg::Link& l : m.Links)
    add("Fetch \"" + l.Text + "\" from " + host(l.URL), l.URL, kAboutLink);
  return rows;
}

void App::drawSave() {
  Msg* m = msg();
  if (!m || !doc) {
    back();
    return;
  }
  auto [img, lay] = r.Menu(kSaveTitle, saveRows(*m, ui::PrintedPages(*doc), menuMsg, menuBad), kSaveNote);
  menuLay = std::move(lay);
  show(std::move(img));
}

void App::tapSave(const base::Context& ctx, int x, int y) {
  // Taps above the list belong to the header: they return to the message.
  if (menuLay.Back.In(x, y) || y < ui::kTopBar) {
    setMode(Mode::Msg);
    draw();
    turned();
    return;
  }
  Msg* m = msg();
  std::optional<msgRef> ref = openRef();
  if (!m || !ref || !doc) return;
  size_t row = 0;
  while (row < menuLay.Rows.size() && !menuLay.Rows[row].In(x, y)) row++;
  if (row >= menuLay.Rows.size()) return;

  const size_t files = m->Files.size();
  if (row > files) {
    size_t i = row - 1 - files;
    if (i >= m->Links.size()) return;
    const mailmsg::Link link = m->Links[i];  // a copy: fetchLink redraws
    fetchLink(ctx, link.Text, link.URL);
    return;
  }
  const std::string key = row == 0 ? std::string(kEmailKey) : m->Files[row - 1].Name;
  if (running(key)) return;
  const std::string title =
      row > 0 ? key : m->Subject.empty() ? "Email from " + m->From : m->Subject;
  const std::string path = row > 0 ? m->Files[row - 1].Path : "";
  menuMsg[key] = kSaving;
  menuBad[key] = false;
  draw();
  std::function<base::Result<std::string>()> make = [path] { return base::ReadFile(path, kPDFLimit); };
  if (row == 0) {
    // The faces that shape the text are the screen's, so the pages are laid out here, under the
    // lock; scaling the pictures and drawing the pages into the file take the time and run off it.
    make = [job = ui::LayOutPrint(*doc, title)]() mutable {
      return pdfout::Render(ui::ScalePictures(std::move(job)));
    };
  }
  saveLater(*ref, key, title, std::move(make));
}

bool App::running(const std::string& key) const {
  auto it = menuMsg.find(key);
  return it != menuMsg.end() && (it->second == kSaving || it->second == kDownloading);
}

void App::saveLater(const msgRef& ref, const std::string& key, const std::string& title,
                    std::function<base::Result<std::string>()> make) {
  // The work, without mu: the row's text and whether it is a success.
  auto work = [this, title, make = std::move(make)] {
    base::Result<std::string> data = make();
    base::Result<std::string> id = data ? toLibrary(title, *data) : std::unexpected(data.error());
    if (id) {
      std::string text = "Saved to the \"";
      text += kLibraryFolder;
      text += "\" folder as \"";
      text += rmlib::Clean(title);
      text += "\".";
      return std::pair{true, text};
    }
    // Without the library folder every step fails; the file system's words would not help.
    std::string text = "Could not save: ";
    text += isFolder(ABSL_TS_UNCHECKED_READ(cfg).Library) ? id.error().text : kNoLibrary;
    return std::pair{false, text};
  };
  auto shared = std::make_shared<decltype(work)>(std::move(work));
  const bool started = spawn([this, ref, key, shared] {
    auto [ok, text] = (*shared)();
    absl::MutexLock lock(&mu);
    savedTo(ref, key, ok, text);
  });
  if (started) return;
  // No thread to be had: saved here, the screen standing still meanwhile as it once always did.
  auto [ok, text] = (*shared)();
  savedTo(ref, key, ok, text);
}

base::Result<std::string> App::exportDoc(const std::string& title) {
  if (!doc) return base::Fail("nothing to export");
  return pdfout::Render(ui::Printed(*doc, title));
}

base::Result<std::string> App::toLibrary(const std::string& title, std::string_view data) {
  // Saves run side by side: one at a time, or two could each make the folder.
  absl::MutexLock lock(&libMu);
  rmlib::Time stamp = absl::ToChronoTime(now());
  const std::string& library = ABSL_TS_UNCHECKED_READ(cfg).Library;  // set before any thread
  std::string folder = PW_TRY(rmlib::Folder(library, kLibraryFolder, stamp));
  return rmlib::AddPDF(library, title, folder, data, stamp);
}

}  // namespace app
