// Linked PDFs: downloaded and put into the library in the background, without the application
// lock. A download goes on when the user leaves the screen; its result waits on the item's row,
// and the message remembers that it was saved.
#include <absl/strings/str_format.h>

#include "app/app.h"
#include "app/save.h"
#include "app/words.h"
#include "base/text.h"
#include "net/http.h"
#include "net/url.h"
#include "pdfout/title.h"
#include "rmlib/rmlib.h"

namespace app {

namespace {

constexpr char kAcceptPDF[] = "application/pdf,*/*;q=0.5";
// A PDF's header may follow a few bytes of junk that some servers put first; one that only
// starts further in is not the document the link promised.
constexpr size_t kHeaderWindow = 1024;
constexpr std::string_view kPDFMagic = "%PDF-";
constexpr size_t kMB = 1024 * 1024;

// A failed exchange in the user's words, keeping its kind.
base::Error fetchError(const base::Error& e, size_t limit) {
  return base::Error{DownloadWords(e, limit / kMB), e.kind};
}

}  // namespace

std::string host(std::string_view url) {
  for (std::string_view scheme : {"https://", "http://"}) {
    if (base::StartsWithFold(url, scheme)) url.remove_prefix(scheme.size());
  }
  url = url.substr(0, url.find_first_of("/?#"));
  // "user@host" names host; showing the part before "@" would name a site the link does not go to.
  if (size_t at = url.rfind('@'); at != std::string_view::npos) url.remove_prefix(at + 1);
  if (url.starts_with("www.")) url.remove_prefix(4);
  return std::string(url);
}

base::Result<fetchedPDF> App::fetchPDF(const base::Context& ctx, const std::string& url) {
  // An address the client cannot request fails in its own words, before any connection.
  PW_TRY(net::ParseURL(url));
  // Without mu: HTTP is set before any thread starts.
  const HTTPGet& http = ABSL_TS_UNCHECKED_READ(cfg).HTTP;
  if (!http) return std::unexpected(fetchError(base::Error{"no HTTP client"}, pdfLimit));
  base::Context budget = ctx.WithTimeout(pdfBudget);
  // One byte over the limit tells a file that is too large from one that just fits.
  auto got =
      http(budget, url, {{"User-Agent", std::string(net::kUserAgent)}, {"Accept", kAcceptPDF}},
           pdfLimit + 1);
  if (!got) return std::unexpected(fetchError(got.error(), pdfLimit));
  if (got->Status == 401 || got->Status == 403) {
    return base::Fail(absl::StrFormat(
        "the site wants you to sign in first (it answered %d). Open the link in a browser on your computer",
        got->Status));
  }
  if (got->Status != 200) return base::Fail(absl::StrFormat("the site answered %d", got->Status));
  if (got->Body.size() > pdfLimit)
    return std::unexpected(fetchError(base::Error{"", base::ErrorKind::TooLarge}, pdfLimit));
  std::string_view head(got->Body.data(), std::min(got->Body.size(), kHeaderWindow));
  size_t at = head.find(kPDFMagic);
  if (at == std::string_view::npos) {
    return base::Fail(
        "the link opens a web page, not a file. The site most likely wants you to sign in; open it in a "
        "browser on your computer");
  }
  got->Body.erase(0, at);
  return fetchedPDF{std::move(got->Body), std::move(got->FileName)};
}

void App::fetchLink(const base::Context& ctx, const std::string& text, const std::string& url) {
  if (running(url)) return;
  std::optional<msgRef> ref = openRef();
  if (!ref) return;
  menuMsg[url] = kDownloading;
  menuBad[url] = false;
  draw();
  bool started = spawn([this, ctx, text, url, ref = *ref] {
    auto got = fetchPDF(ctx, url);
    // The document is named by what it is, never by the message (whose own export bears the
    // subject): the server's file name, else the title the file gives itself, else the link.
    std::string title = got ? got->Name : "";
    if (got && title.empty()) title = pdfout::Title(got->Data);
    if (title.empty()) title = text;
    base::Result<std::string> saved = got ? toLibrary(title, got->Data) : std::unexpected(got.error());
    std::string result =
        saved ? absl::StrFormat("Saved to the \"%s\" folder as \"%s\" (%d KB).", kLibraryFolder,
                                rmlib::Clean(title), got->Data.size() / 1024)
              : "Could not fetch it: " + saved.error().text + ".";
    absl::MutexLock lock(&mu);
    savedTo(ref, url, saved.has_value(), result);
  });
  if (!started) {
    // No thread to be had: the row must not wait for a download that never began.
    menuMsg[url] = "Could not fetch it: the tablet could not start the download.";
    menuBad[url] = true;
    draw();
  }
}

void App::savedTo(const msgRef& ref, const std::string& key, bool ok, const std::string& text) {
  std::optional<msgRef> open = openRef();
  // The screen's results belong to the message that is open: one opened since then keeps its own.
  bool stillOpen = open && open->box == ref.box && open->validity == ref.validity && open->uid == ref.uid;
  if (stillOpen) {
    menuMsg[key] = text;
    menuBad[key] = !ok;
  }
  // The mark goes on the message wherever the user has gone since.
  if (ok) {
    if (Msg* m = find(ref)) {
      m->Saved[key] = true;
      save();
    }
  }
  if (stillOpen && mode() == Mode::Save) draw();
}

std::optional<msgRef> App::openRef() {
  if (!msg()) return std::nullopt;
  return opened;
}

Msg* App::find(const msgRef& ref) {
  auto it = st.Boxes.find(ref.box);
  if (it == st.Boxes.end() || it->second.Validity != ref.validity) return nullptr;
  for (Msg& m : it->second.Msgs)
    if (m.UID == ref.uid) return &m;
  return nullptr;
}

}  // namespace app
