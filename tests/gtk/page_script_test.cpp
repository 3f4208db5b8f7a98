// Page addresses and the own-origin test, which decides whether a message counts as local.
#include <gtest/gtest.h>

#include "shell/gtk/page_script.hpp"

namespace {

using shell::gtk::is_own_origin;
using shell::gtk::page_address;

TEST(PageScript, PageAddresses) {
  const std::pair<std::string, std::string> cases[] = {
      {"index.html", "brelmora://localhost/index.html"},
      {"index.html#/prompt", "brelmora://localhost/index.html#/prompt"},
      {"/index.html#/toast", "brelmora://localhost/index.html#/toast"},
      {"", "brelmora://localhost/"},
  };
  for (const auto& [page, address] : cases) EXPECT_EQ(page_address(page), address) << page;
}

TEST(PageScript, OwnOrigin) {
  const std::pair<std::string, bool> cases[] = {
      {"brelmora://localhost/index.html#/prompt", true},
      {"brelmora://localhost", true},
      {"brelmora://localhost?x=1", true},
      {"brelmora://localhost.example.com/index.html", false},
      {"brelmora://localhost:8080/index.html", false},
      {"brelmora://other/index.html", false},
      {"http://localhost/index.html", false},
      {"https://example.com/?brelmora://localhost/", false},
      {"", false},
  };
  for (const auto& [uri, local] : cases) EXPECT_EQ(is_own_origin(uri), local) << uri;
}

}  // namespace
