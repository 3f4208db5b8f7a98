// The persistent profile: where it lives, its mode, and local storage that outlives the
// process; the pages' console on standard error.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "gtk_test_support.hpp"
#include "shell/gtk/profile_folder.hpp"

namespace {

using namespace gtk_test;
using shell::gtk::profile_folder_path;

TEST(ProfileFolder, FollowsXdgDataHomeElseHome) {
  struct Case {
    std::optional<std::string_view> xdg, home;
    std::string expected;
  };
  // A relative or empty XDG value falls back to HOME's .local/share; with neither set the path is
  // empty.
  const Case cases[] = {
      {"/x/data", "/home/u", "/x/data/app"},
      {"/x/data/", "/home/u", "/x/data/app"},
      {"relative/data", "/home/u", "/home/u/.local/share/app"},  // invalid, ignored
      {"", "/home/u", "/home/u/.local/share/app"},
      {std::nullopt, "/home/u", "/home/u/.local/share/app"},
      {std::nullopt, std::nullopt, ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(profile_folder_path(c.xdg, c.home, "app"), c.expected)
        << (c.xdg ? *c.xdg : "(unset)");
}

std::string slurp(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

struct ProbeRun {
  int status = -1;
  std::string out, err;
};

// Runs the probe on the profile below `root`; its stderr is kept in `logs`.
ProbeRun run_probe(const std::string& logs, const std::string& root, const std::string& args) {
  // Numbers each run's stderr file within the process, so later runs do not overwrite earlier
  // logs.
  static int runs = 0;
  const std::string err_file = logs + "/probe-" + std::to_string(++runs) + ".err";
  ProbeRun run;
  // The profile is chosen by variables set for this command alone, leaving the test's own
  // environment untouched; timeout kills a probe hung past 120 seconds.
  const std::string command = "XDG_DATA_HOME='" + root + "/data' XDG_CACHE_HOME='" + root +
                              "/cache' timeout 120 '" BRELMORA_PAGE_PROBE "' " + args + " 2>'" +
                              err_file + "'";
  FILE* pipe = popen(command.c_str(), "r");
  char buffer[1024];
  std::size_t n = 0;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) run.out.append(buffer, n);
  // pclose gives the wait status, so 0 means the probe exited with 0 and timeout did not fire.
  run.status = pclose(pipe);
  run.err = slurp(err_file);
  return run;
}

TEST(ProfileFolder, LocalStorageSurvivesANewProcess) {
  const std::string root = use_fresh_profile();
  // The non-ASCII text checks that the value survives storage and printing unchanged.
  const ProbeRun first = run_probe(root, root, "write 'kept «value» 1'");
  ASSERT_EQ(first.status, 0) << first.err;
  EXPECT_EQ(first.out, "value=kept «value» 1\n");

  struct stat info {};
  ASSERT_EQ(stat((root + "/data/com.dromvale.brelmora").c_str(), &info), 0);
  // Permission bits must be exactly owner read, write and search.
  EXPECT_EQ(info.st_mode & 0777, 0700u);

  const ProbeRun second = run_probe(root, root, "read");
  ASSERT_EQ(second.status, 0) << second.err;
  EXPECT_EQ(second.out, "value=kept «value» 1\n");

  // The page's console reaches standard error, arguments joined, values as JSON.
  EXPECT_NE(
      second.err.find("[page probe] log: [Timer] probe 42 {\"a\":1,\"b\":[true,null,\"x\"]}\n"),
      std::string::npos)
      << second.err;
  // A huge value is cut while it is written, not serialised whole.
  const auto big = second.err.find("[page probe] log: [History] big [{\"i\":0},{\"i\":1},");
  ASSERT_NE(big, std::string::npos) << second.err.substr(0, 2000);
  const auto end = second.err.find('\n', big);
  // Whole, the 200000 objects would be far longer; the cut line ends in an ellipsis, three bytes
  // in UTF-8, hence end - 3.
  EXPECT_LT(end - big, 2100u);
  EXPECT_EQ(second.err.substr(end - 3, 3), "…");

  // Another root is another profile where nothing was written, so storage reads null.
  const ProbeRun elsewhere = run_probe(root, root + "/other", "read");
  ASSERT_EQ(elsewhere.status, 0) << elsewhere.err;
  EXPECT_EQ(elsewhere.out, "value=null\n");
}

TEST(ProfileFolder, AnExistingFolderIsClosedToOthers) {
  char base[] = "/tmp/brelmora-profile-XXXXXX";
  ASSERT_NE(::mkdtemp(base), nullptr);
  const std::string made_earlier = std::string(base) + "/open";
  const std::string fresh = std::string(base) + "/new/nested";
  ASSERT_EQ(::mkdir(made_earlier.c_str(), 0755), 0);
  // mkdir's mode is masked by the umask while chmod's is not, so the folder surely starts
  // group-writable.
  ASSERT_EQ(::chmod(made_earlier.c_str(), 0775), 0);
  // One folder that existed with wider bits and one whose parents do not exist yet; both must end
  // at 0700.
  for (const std::string& path : {made_earlier, fresh}) {
    ASSERT_TRUE(shell::gtk::create_private_folder(path)) << path;
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0700u) << path;
  }
  std::system(("rm -rf '" + std::string(base) + "'").c_str());
}

TEST(ProfileFolder, NoDisplayFailsWithAText) {
  use_fresh_profile();
  unsetenv("DISPLAY");
  // Both display variables are removed so no display can be found; the fresh profile keeps the
  // user's own profile out of it.
  unsetenv("WAYLAND_DISPLAY");
  auto made = shell::make_default_backend();
  ASSERT_FALSE(made);
  // Only the word display is looked for in the error text.
  EXPECT_NE(made.error().text().find("display"), std::string::npos) << made.error().text();
}

}  // namespace
