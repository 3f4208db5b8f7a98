// Page addresses, the own-origin test, which decides whether a message counts as local, and the
// log line of a page's console text.
#include <gtest/gtest.h>

#include "shell/gtk/page_script.hpp"

namespace {

using shell::gtk::console_line;
using shell::gtk::is_own_origin;
using shell::gtk::kConsoleTextMaxBytes;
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

TEST(PageScript, ConsoleLinesCannotForgeLinesAndAreBounded) {
  const std::pair<std::string, std::string> cases[] = {
      {"plain é ✅", "[page main] log: plain é ✅"},
      {"a\n[Brelmora] ✅ forged", "[page main] log: a\\n[Brelmora] ✅ forged"},
      {"cr\rtab\tesc\x1b[2Jdel\x7f", "[page main] log: cr\\rtab\\tesc\\x1b[2Jdel\\x7f"},
      {"next line \xc2\x85 here", "[page main] log: next line \\u0085 here"},
      {std::string("nul\0end", 7), "[page main] log: nul\\x00end"},
  };
  for (const auto& [text, line] : cases) EXPECT_EQ(console_line("main", "log", text), line);
  EXPECT_EQ(console_line("main", "log\nx", "t"), "[page main] log\\nx: t");

  // 50 MiB of text: the line keeps the bound, on a character boundary, and says how much it was.
  std::string block = "é";
  while (block.size() < 50u * 1024 * 1024) block += block;
  const std::string huge = "x" + block;  // the bound falls inside a two-byte character
  const std::string cut = console_line("main", "log", huge);
  EXPECT_LE(cut.size(), kConsoleTextMaxBytes + 64);
  EXPECT_TRUE(cut.ends_with("é… (cut, " + std::to_string(huge.size()) + " bytes in all)"))
      << cut.substr(cut.size() - 80);
  EXPECT_EQ(cut.find('\n'), std::string::npos);
}

}  // namespace
