// A test suite with a real Dovecot of its own: started before the suite's first case and stopped
// after its last, checked before every case, its log printed after a case that failed, and a
// user nobody else has touched for each account a case asks for.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <iostream>
#include <string>

#include "imap/dovecot.h"

namespace imaptest {

class DovecotTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { dv = new Dovecot(); }
  static void TearDownTestSuite() {
    delete dv;
    dv = nullptr;
  }
  void SetUp() override { ASSERT_EQ(dv->Failure(), ""); }
  void TearDown() override {
    if (HasFailure()) std::cerr << dv->Log();
  }

  // An account of a new user on the server, at the local address that offers ip's capabilities,
  // so the case starts from empty mailboxes.
  static imap::Account fresh(const char* ip = kFullCaps) {
    static std::atomic<int> next{0};
    return dv->Account("user" + std::to_string(next++), ip);
  }

  static inline Dovecot* dv = nullptr;
};

}  // namespace imaptest
