// The command line, the tablet model, the data directory and the Microsoft client ID: what the
// program settles before it connects to the display server.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "imap/types.h"
#include "ui/ui.h"

namespace tolvane {

struct options {
  std::string tz;
  int keep = 50;
  bool webimages = true;
  std::string library;
  std::string data;
  std::string device = "auto";
  std::string msclient;
};

enum class parsed { ok, help, bad };

// parseOptions reads the arguments after the program name, single-dash style (-name value,
// -name=value, a bare -name for a boolean). fastmode and navmode go to fastMode and navMode.
// On bad input err says why.
parsed parseOptions(const std::vector<std::string>& args, options* o, std::string* err);
std::string usage();

// The files that name the tablet model, in the order they are tried.
extern const std::vector<std::string> kModelFiles;

// detect picks the tablet from the device option, or from the model files when the option does
// not name one. The text is "set by -device", the model file's text, or "unknown".
std::pair<ui::Device, std::string> detect(const std::string& option,
                                          const std::vector<std::string>& files = kModelFiles);

// dataDir is the data option, else the executable's folder, else TMPDIR, else /tmp.
std::string dataDir(const std::string& option);

// msClientID: the option, else the first ID line of msclient.txt, else the first account's.
std::string msClientID(const std::string& option, const std::string& dir,
                       const std::vector<imap::Account>& accounts);

}  // namespace tolvane
