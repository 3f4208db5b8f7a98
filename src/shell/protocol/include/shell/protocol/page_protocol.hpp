#pragma once
// The page channel.
//
// Page -> native: the bridge script posts one JSON text per request through
// window.__BRELMORA_POST__(text):
//   {"cmd": "<name>", "args": {...}, "callback": <uint>, "error": <uint>, "key": "<per-run key>"}
// Native -> page: the back end calls window.__BRELMORA_INTERNALS__.receive(message) with
//   {"callback": <id>, "payload": <json>}                      answer (resolve or reject slot)
//   {"event": "<name>", "payload": <json>, "listeners": [[<eventId>, <handler>], ...]}
//                                                   event delivery, one per web view and emit
// The bridge (page_bridge.js, injected at document start) exposes to the page script:
//   window.__BRELMORA_INTERNALS__ = {
//     metadata: { currentWindow: { label }, currentWebview: { label } },
//     invoke(cmd, args) -> Promise,           // queued until the channel is ready (50 ms checks)
//     transformCallback(fn, once) -> number,  // registers a callback id
//     unregisterCallback(id),
//     receive(message),
//   }
// An event delivery calls, in order, each listed `handler` callback with {event, id, payload};
// an answer calls the callback `callback` (one of the request's two slots) with the payload.
// The bridge writes "callback", "error" and "key" before "args": a request too large, too deep
// or not valid JSON is then refused with "invalid request: the message is ..." (larger than
// 1048576 bytes, nested deeper than 128 levels, not valid JSON (reason)); one whose slots and
// key cannot be read is dropped.
// A request with a wrong key, malformed JSON or from an unknown web view is dropped: no answer,
// one line on standard error.
// Window-shell commands the pages use:
//   "plugin:event|listen"   {event, target: {kind: "Any"}, handler} -> event id (number)
//   "plugin:event|unlisten" {event, eventId}                        -> null
//   "plugin:event|emit"     {event, payload}                        -> null
//   "plugin:window|close"   {label}                                 -> null
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "shell/base/error.hpp"
#include "shell/base/types.hpp"

namespace shell {

// One request of a page to one of the program's own commands. Move-only; answering uses
// one of the two one-shot slots and discards the other. Dropping it unanswered leaves the
// page's promise pending.
class PageCommand {
 public:
  class Responder {
   public:
    virtual ~Responder() = default;
    virtual void resolve(Json value) = 0;
    virtual void reject(std::string text) = 0;
  };

  PageCommand(std::string name, Json args, PageOrigin origin, std::unique_ptr<Responder> responder);
  PageCommand(PageCommand&&) noexcept = default;
  PageCommand& operator=(PageCommand&&) noexcept = default;

  const std::string& name() const noexcept { return name_; }
  const Json& args() const noexcept { return args_; }
  // Moves one argument out (null when absent).
  Json take_arg(std::string_view key);
  const PageOrigin& origin() const noexcept { return origin_; }

  void resolve(Json value);
  void reject(std::string text);
  bool answered() const noexcept { return !responder_; }

 private:
  std::string name_;
  Json args_;
  PageOrigin origin_;
  std::unique_ptr<Responder> responder_;
};

// What a page may send in one request: the pages' largest real request is well under 1 KiB.
inline constexpr std::size_t kPageMessageMaxBytes = 1024 * 1024;
inline constexpr std::size_t kPageMessageMaxDepth = 128;
// The pages register a handful of listeners each.
inline constexpr std::size_t kMaxListenersPerWebView = 256;

// Argument decoding of the program's own commands. On failure the error text is the rejection:
// "invalid args `{key}` for command `{name}`: " then what was expected and what was found.
Result<std::uint64_t> decode_u64_arg(const PageCommand& command, std::string_view key);
Result<std::string> decode_string_arg(const PageCommand& command, std::string_view key);

// Per-run key: 16 random bytes, Z85-encoded to 20 characters.
std::string z85_encode(std::string_view bytes);  // size must be a multiple of 4
Result<std::string> generate_run_key();

// The event-name rule: letters and digits (Unicode), '-', '/', ':', '_'; not empty.
bool is_valid_event_name(std::string_view name);

}  // namespace shell
