/*
 * Parses JSON through nlohmann's SAX interface so it can be rejected by size or depth. It can also
 * collect the top-level members that come before a given key. parse_bounded_json chooses the
 * route: oversize text yields at most a head read from its first kOversizeHeadBytes, while text
 * within the limit is parsed fully into a value unless an error or the depth cap stops it.
 * BoundedSax keeps a stack of pointers to open containers and goes on counting depth past the cap
 * without building, so skipping() is true whenever depth_ exceeds the stack size.
 */
#include "shell/protocol/bounded_json.hpp"

#include <optional>

namespace shell {
namespace {

// Builds the document as nlohmann's own DOM parser does, but counts the open containers and,
// past the depth cap, skips what lies deeper instead of building it. Parsing stays iterative.
class BoundedSax {
 public:
  BoundedSax(std::size_t max_depth, std::string_view head_end, BoundedJson& out)
      : max_depth_(max_depth), head_end_(head_end), out_(out) {}

  bool null() { return value(Json(nullptr)); }
  bool boolean(bool v) { return value(Json(v)); }
  bool number_integer(Json::number_integer_t v) { return value(Json(v)); }
  bool number_unsigned(Json::number_unsigned_t v) { return value(Json(v)); }
  bool number_float(Json::number_float_t v, const std::string&) { return value(Json(v)); }
  bool string(std::string& v) { return value(Json(std::move(v))); }
  bool binary(Json::binary_t& v) { return value(Json(std::move(v))); }

  bool start_object(std::size_t) { return open(Json::object()); }
  bool start_array(std::size_t) { return open(Json::array()); }
  bool end_object() { return close(); }
  bool end_array() { return close(); }

  // Only a non-empty head_end, seen at top level, stops the parse by returning false.
  bool key(std::string& k) {
    if (depth_ == 1 && !head_end_.empty() && k == head_end_) {
      reached_head_end_ = true;
      return false;  // the caller only wanted what comes before
    }
    if (skipping()) return true;
    if (depth_ == 1) head_key_ = k;
    // member_ points at the new slot in the parent object, where the next value or container
    // lands.
    member_ = &(*stack_.back())[k];
    return true;
  }

  // Keeps the text after the first ": " and drops the "; last read" tail.
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) {
    std::string reason = e.what();
    // "[json.exception.parse_error.101] parse error at line 1, column 9: syntax error while
    // parsing value - invalid string: ...; last read: '...'": keep the reason, not the input.
    if (const auto colon = reason.find(": "); colon != std::string::npos)
      reason.erase(0, colon + 2);
    if (const auto last = reason.find("; last read"); last != std::string::npos) reason.erase(last);
    error_ = std::move(reason);
    return false;
  }

  bool too_deep() const { return too_deep_; }
  bool reached_head_end() const { return reached_head_end_; }
  const std::optional<std::string>& error() const { return error_; }
  Json take_root() { return std::move(root_); }

 private:
  bool skipping() const { return depth_ > stack_.size(); }

  bool value(Json v) {
    if (skipping()) return true;
    // Only scalar members of a top-level object go into head, up to kMaxHeadMembers; containers at
    // that level are not collected.
    if (depth_ == 1 && stack_.back()->is_object() && out_.head.size() < kMaxHeadMembers) {
      out_.head.emplace_back(head_key_, v);
    }
    place(std::move(v));
    return true;
  }

  // Fills the root when nothing is open, appends inside arrays, and otherwise assigns to the slot
  // key() chose.
  Json* place(Json v) {
    if (stack_.empty()) {
      root_ = std::move(v);
      return &root_;
    }
    Json& parent = *stack_.back();
    if (parent.is_array()) {
      parent.push_back(std::move(v));
      return &parent.back();
    }
    *member_ = std::move(v);
    return member_;
  }

  // Depth rises even while skipping, so every close stays balanced. With max_depth 2, "[[[1]]]"
  // builds two arrays and skips the third and the 1 inside it, because depth 3 exceeds the stack
  // size of 2.
  bool open(Json container) {
    const bool was_skipping = skipping();
    ++depth_;
    if (was_skipping) return true;
    if (depth_ > max_depth_) {
      too_deep_ = true;
      return true;  // not built; everything inside is skipped
    }
    stack_.push_back(place(std::move(container)));
    return true;
  }

  // A skipped container was never pushed, so only built ones pop.
  bool close() {
    if (!skipping()) stack_.pop_back();
    --depth_;
    return true;
  }

  const std::size_t max_depth_;
  const std::string_view head_end_;
  BoundedJson& out_;
  std::size_t depth_ = 0;
  std::vector<Json*> stack_;
  Json* member_ = nullptr;
  std::string head_key_;
  Json root_;
  bool too_deep_ = false;
  bool reached_head_end_ = false;
  std::optional<std::string> error_;
};

}  // namespace

BoundedJson parse_bounded_json(std::string_view text, const JsonLimits& limits,
                               std::string_view head_end) {
  BoundedJson out;
  if (text.size() > limits.max_bytes) {
    out.fault = JsonFault::TooLarge;
    // The prefix is cut mid-document, so the head is kept only if head_end was reached within it;
    // otherwise whatever was gathered is cleared.
    if (!head_end.empty()) {
      const std::string_view start = text.substr(0, kOversizeHeadBytes);
      BoundedSax sax(limits.max_depth, head_end, out);
      Json::sax_parse(start.begin(), start.end(), &sax);
      if (!sax.reached_head_end()) out.head.clear();
    }
    return out;
  }
  // An empty head_end lets the whole document parse, while head is still collected along the way.
  BoundedSax sax(limits.max_depth, {}, out);
  Json::sax_parse(text.begin(), text.end(), &sax);
  // A parse error outranks too_deep, and value is set only when neither occurred.
  if (sax.error()) {
    out.fault = JsonFault::Invalid;
    out.detail = *sax.error();
  } else if (sax.too_deep()) {
    out.fault = JsonFault::TooDeep;
  } else {
    out.value = sax.take_root();
  }
  return out;
}

// Returns an empty string for None.
std::string describe_fault(const BoundedJson& parsed, const JsonLimits& limits) {
  switch (parsed.fault) {
    case JsonFault::None:
      return {};
    case JsonFault::TooLarge:
      return "larger than " + std::to_string(limits.max_bytes) + " bytes";
    case JsonFault::TooDeep:
      return "nested deeper than " + std::to_string(limits.max_depth) + " levels";
    case JsonFault::Invalid:
      return "not valid JSON (" + parsed.detail + ")";
  }
  return {};
}

}  // namespace shell
