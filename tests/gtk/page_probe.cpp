// Opens one page on the profile named by XDG_DATA_HOME, optionally stores a value in its local
// storage, and prints what the storage holds: "value=<text>" or "value=null".
//   gtk_page_probe write <value> | gtk_page_probe read
#include <cstdio>
#include <string>

#include "gtk_test_support.hpp"

namespace {
// Writes only in write mode, logs one small mixed value and one array of 200000 objects so the
// console handling shows on stderr, then posts what storage holds under the key, null when unset.
const char* const kProbePage = R"HTML(<!doctype html>
<html><head><meta charset="utf-8"></head><body><script>
const probe = window.__PROBE__;
if (probe.mode === "write") localStorage.setItem("probe-key", probe.value);
console.log("[Timer] probe", 42, { a: 1, b: [true, null, "x"], c: undefined });
console.log("[History] big", Array.from({ length: 200000 }, (_, i) => ({ i })));
window.__BRELMORA_POST__(JSON.stringify({ kind: "value", value: localStorage.getItem("probe-key") }));
</script></body></html>
)HTML";
}  // namespace

int main(int argc, char** argv) {
  using namespace gtk_test;
  // With no arguments the mode is read and the value empty; any mode but write only reads.
  const std::string mode = argc > 1 ? argv[1] : "read";
  const std::string value = argc > 2 ? argv[2] : "";
  auto made = shell::make_default_backend();
  if (!made) {
    std::fprintf(stderr, "%s\n", made.error().text().c_str());
    return 2;
  }
  auto& backend = **made;
  FakeHost host;
  host.set_asset("/index.html", html(kProbePage));
  backend.attach(host);
  // Json::dump quotes and escapes the value, so any argument text reaches the page as a string.
  const shell::PageSetup setup{
      "window.__PROBE__ = " + shell::Json{{"mode", mode}, {"value", value}}.dump() + ";",
      std::nullopt};
  bool answered = false;
  Driver driver(backend);
  driver.run([&](Driver& d) {
    // A failed post, or a wait that ran out, returns without printing, leaving answered false.
    if (!d.on_loop([&] { (void)d.backend().create_window(spec_for("probe"), setup); })) return;
    if (!d.wait_until([&] { return !host.messages_of("value").empty(); })) return;
    const auto stored = host.messages_of("value")[0].body["value"];
    std::printf("value=%s\n", stored.is_string() ? stored.get<std::string>().c_str() : "null");
    std::fflush(stdout);
    answered = true;
  });
  // 0 means a value was printed, 2 that no back end could be made, 3 that no answer came.
  return answered ? 0 : 3;
}
