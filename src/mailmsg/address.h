// RFC 5322 addresses: display names (atoms, quoted strings, encoded words), comments, groups and
// the obsolete forms still met in real mail (routes, dotted names, spaces around dots).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace mailmsg {

struct Address {
  std::string Name;  // the display name, decoded; empty when there is none
  std::string Addr;  // the bare address, local-part@domain
};

// ParseAddress reads exactly one mailbox (a group holding exactly one also counts). Without a
// display name, a comment after the address ("ann@example.org (Ann Lee)") gives the name.
base::Result<Address> ParseAddress(std::string_view text);

// ParseAddressList reads a comma-separated list of mailboxes and groups, groups flattened.
base::Result<std::vector<Address>> ParseAddressList(std::string_view text);

}  // namespace mailmsg
