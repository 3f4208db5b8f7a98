#pragma once
// The answer to a request for one of the program's own files.
#include <string>
#include <utility>
#include <vector>

namespace shell {

struct AssetResponse {
  int status = 200;
  std::string content_type;
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;
};

}  // namespace shell
