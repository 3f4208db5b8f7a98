/*
 * Holds one page request and turns its answer into at most one call of its responder, and decodes
 * typed arguments into either a value or a rejection text. resolve and reject both move the
 * responder out before calling it, so whichever runs first answers and every later call does
 * nothing. find_arg and describe build the shared "invalid args" wording that decode_u64_arg and
 * decode_string_arg return.
 */
#include <string>

#include "shell/protocol/page_protocol.hpp"

namespace shell {

PageCommand::PageCommand(std::string name, Json args, PageOrigin origin,
                         std::unique_ptr<Responder> responder)
    : name_(std::move(name)),
      args_(std::move(args)),
      origin_(std::move(origin)),
      responder_(std::move(responder)) {}

Json PageCommand::take_arg(std::string_view key) {
  if (!args_.is_object()) return Json();
  const auto it = args_.find(key);
  // The value is moved out, so the key stays in args_ with a moved-from value; an absent key and
  // args that are not an object both give null.
  return it == args_.end() ? Json() : std::move(*it);
}

void PageCommand::resolve(Json value) {
  // Moving responder_ into r empties it before the call, so answered() turns true and a second
  // resolve or reject finds nothing to call.
  if (auto r = std::move(responder_)) r->resolve(std::move(value));
}

void PageCommand::reject(std::string text) {
  if (auto r = std::move(responder_)) r->reject(std::move(text));
}

namespace {

// What a JSON value is, as the decoder messages name it.
std::string describe(const Json& v) {
  switch (v.type()) {
    case Json::value_t::null:
      return "null";
    case Json::value_t::boolean:
      return std::string("the boolean ") + (v.get<bool>() ? "true" : "false");
    case Json::value_t::number_unsigned:
    case Json::value_t::number_integer:
      return "the integer " + v.dump();
    case Json::value_t::number_float:
      return "the floating-point number " + v.dump();
    case Json::value_t::string:
      return "the string " + v.dump();
    case Json::value_t::array:
      return "an array";
    case Json::value_t::object:
      return "an object";
    default:
      return "an unreadable value";
  }
}

// E.g. key id and command x with detail "expected a string, found null" give "invalid args `id`
// for command `x`: expected a string, found null".
std::unexpected<Error> arg_error(const PageCommand& command, std::string_view key,
                                 std::string_view detail) {
  std::string text = "invalid args `";
  text.append(key).append("` for command `").append(command.name()).append("`: ").append(detail);
  return fail(std::move(text));
}

// The value under `key`, or the failure naming what is missing.
Result<const Json*> find_arg(const PageCommand& command, std::string_view key,
                             std::string_view expected) {
  const Json& args = command.args();
  if (!args.is_object()) {
    return arg_error(command, key,
                     "expected an object of arguments holding " + std::string(expected) +
                         " under this key, found " + describe(args));
  }
  const auto it = args.find(key);
  if (it == args.end()) {
    return arg_error(command, key, "expected " + std::string(expected) + ", found no such key");
  }
  return &*it;
}

}  // namespace

Result<std::uint64_t> decode_u64_arg(const PageCommand& command, std::string_view key) {
  static constexpr std::string_view kExpected = "an unsigned 64-bit integer";
  auto found = find_arg(command, key, kExpected);
  if (!found) return std::unexpected(found.error());
  const Json& v = **found;
  if (v.is_number_unsigned()) return v.get<std::uint64_t>();
  // A non-negative value held as a signed integer converts without loss; -3 falls through and is
  // reported as "the integer -3 (negative)".
  if (v.is_number_integer() && v.get<std::int64_t>() >= 0) {
    return static_cast<std::uint64_t>(v.get<std::int64_t>());
  }
  std::string found_text = describe(v);
  // A float is never accepted, even a whole one such as 2.0, so the note names both possible
  // reasons.
  if (v.is_number_float()) found_text += " (not an integer, or out of range)";
  if (v.is_number_integer()) found_text += " (negative)";
  return arg_error(command, key, "expected " + std::string(kExpected) + ", found " + found_text);
}

Result<std::string> decode_string_arg(const PageCommand& command, std::string_view key) {
  static constexpr std::string_view kExpected = "a string";
  auto found = find_arg(command, key, kExpected);
  if (!found) return std::unexpected(found.error());
  const Json& v = **found;
  if (v.is_string()) return v.get<std::string>();
  return arg_error(command, key, "expected " + std::string(kExpected) + ", found " + describe(v));
}

}  // namespace shell
