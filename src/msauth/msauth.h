// Microsoft sign-in: the device-code flow that lets a Hotmail / Outlook.com account be added on
// the tablet without typing a password.
#pragma once

#include <string>

namespace msauth {

// Code is the device code shown to the user: they open URL on another device and type UserCode.
struct Code {
  std::string UserCode;
  std::string URL;
};

}  // namespace msauth
