// The mail store's records and operations under the names the application's code uses: the
// store (src/store) lies below the screens and flows, and these declarations let them name its
// records as their own, one using-declaration each.
#pragma once

#include "store/folder.h"
#include "store/store.h"

namespace app {

using store::box;
using store::boxKey;
using store::encodeSaved;
using store::loadSaved;
using store::makeDir;
using store::Msg;
using store::msgKey;
using store::saved;
using store::SavedFile;

}  // namespace app
