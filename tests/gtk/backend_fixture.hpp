#pragma once
// One back end on a fresh profile, attached to a fake host.
#include <gtest/gtest.h>

#include <memory>

#include "gtk_test_support.hpp"

namespace gtk_test {

struct BackendFixture {
  FakeHost host;
  std::unique_ptr<shell::Backend> backend;

  BackendFixture() {
    use_fresh_profile();
    auto made = shell::make_default_backend();
    if (!made) {
      ADD_FAILURE() << made.error().text();
      return;
    }
    backend = std::move(*made);
    backend->attach(host);
  }
};

}  // namespace gtk_test
