// Passing the open message on: its recipients on the recipient screen, then a text typed or
// handwritten on the reply's own screens above the message's summary and text, and the
// message's stored PDFs as attachments. The files are read, built into the message and kept in
// the outbox off the lock: they may come to many megabytes.
#include <filesystem>
#include <system_error>

#include "absl/strings/str_join.h"
#include "app/app.h"
#include "app/recipients.h"
#include "app/reply.h"
#include "base/files.h"
#include "mailout/mailout.h"
#include "mailout/outbox.h"
#include "ui/ui.h"

namespace app {

namespace {

constexpr char kForwardTitle[] = "Forward";

}  // namespace

base::Result<std::vector<mailout::Attachment>> ForwardFiles(const std::vector<SavedFile>& files) {
  // The sizes are added up before anything is read, so files far over the limit cost no memory.
  size_t total = 0;
  for (const SavedFile& f : files) {
    std::error_code ec;
    const auto n = std::filesystem::file_size(f.Path, ec);
    if (ec) return base::Fail(f.Name + ": " + ec.message(), base::ErrorKind::Failed);
    total += n;
  }
  PW_TRY(mailout::FilesFit(total));
  // A file may have grown since it was measured: what was read is checked again, without a copy.
  std::vector<mailout::Attachment> out;
  size_t read = 0;
  for (const SavedFile& f : files) {
    std::string data = PW_TRY(base::ReadFile(f.Path, mailout::kMaxAttachments));
    read += data.size();
    out.push_back({.Name = f.Name, .Type = "application/pdf", .Data = std::move(data)});
  }
  PW_TRY(mailout::FilesFit(read));
  return out;
}

bool App::canForward() const { return canSend(account()); }

void App::startForward() {
  if (!msg() || !canForward()) return;
  rp = reply{.kind = Draft::Forward};
  StartRecipients(*this,
                  RecipientStep{.Title = kForwardTitle,
                                .Next =
                                    [this](const std::vector<std::string>& to) {
                                      mu.AssertHeld();  // steps run under the screen's lock
                                      Msg* m = msg();
                                      if (!m) {
                                        // A check dropped the message while its recipients were
                                        // chosen.
                                        rp = reply{};
                                        news = kLostOpen;
                                        back();
                                        return;
                                      }
                                      rp.to = absl::StrJoin(to, ", ");
                                      rp.subject = mailout::FwdSubject(m->Subject);
                                      // The text starts with a capital, as a reply's does.
                                      if (rp.text.empty()) rp.layer = ui::LayerUpper;
                                      startReply();
                                    },
                                .Back =
                                    [this] {
                                      mu.AssertHeld();
                                      rp = reply{};
                                      fast(false);
                                      setMode(Mode::Msg);
                                      draw();
                                      turned();
                                    }});
}

void App::sendForward(const base::Context& ctx, mailout::Message out, std::vector<SavedFile> files) {
  rp.busy = true;
  draw();
  const absl::Time made = now();
  const bool started = spawn([this, ctx, made, out = std::move(out), files = std::move(files),
                              loc = cfg.Loc.value_or(absl::LocalTimeZone())]() mutable {
    // Reading and encoding the files is the heavy part, done off the lock.
    base::Result<std::string> bytes = [&]() -> base::Result<std::string> {
      out.Files = PW_TRY(ForwardFiles(files));
      return mailout::Build(out, made, loc);
    }();
    absl::MutexLock lock(&mu);
    // Taps wait while busy, so the confirmation screen still waits for this message.
    if (!rp.busy || rp.kind != Draft::Forward || !rp.keptID.empty()) return;
    base::Result<std::string> kept = bytes ? keepBuilt(out, made, *bytes) : base::Result<std::string>(std::unexpected(bytes.error()));
    if (!kept) {
      rp.busy = false;
      rp.err = kept.error().text;
      draw();
      return;
    }
    rp.keptID = *kept;
    flushOutbox(ctx);
  });
  if (!started) {
    rp.busy = false;
    rp.err = "no thread could be started to prepare it";
    draw();
  }
}

}  // namespace app
