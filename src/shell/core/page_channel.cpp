// The page-protocol entry: one request from a page's bridge, on the event-loop thread.
#include <optional>

#include "shell/core/core.hpp"
#include "shell/core/fatal.hpp"
#include "shell/core/log.hpp"
#include "shell/protocol/bounded_json.hpp"

namespace shell {
namespace {

// Answers go back to the web view that asked, through the core, from whatever thread.
class PageResponder final : public PageCommand::Responder {
 public:
  // Holds the core weakly, so a pending answer never keeps it alive, and keeps the web view's
  // generation so that answer drops an answer meant for a replaced web view.
  PageResponder(std::weak_ptr<Core> core, WindowLabel webview, std::uint64_t generation,
                std::uint64_t callback, std::uint64_t error)
      : core_(std::move(core)),
        webview_(std::move(webview)),
        generation_(generation),
        callback_(callback),
        error_(error) {}

  // Sends the value to the page's callback slot; when the core is already gone, nothing happens.
  void resolve(Json value) override {
    if (auto core = core_.lock()) core->answer(webview_, generation_, callback_, std::move(value));
  }
  // The rejection text travels as a JSON string to the error slot, not the callback slot.
  void reject(std::string text) override {
    if (auto core = core_.lock())
      core->answer(webview_, generation_, error_, Json(std::move(text)));
  }

 private:
  std::weak_ptr<Core> core_;
  WindowLabel webview_;
  std::uint64_t generation_, callback_, error_;
};

// Compares without stopping at the first difference.
bool same_key(std::string_view a, std::string_view b) {
  // Unequal lengths return at once; otherwise every byte's XOR is OR-ed into diff, which stays
  // zero only when all bytes match.
  if (a.size() != b.size()) return false;
  unsigned char diff = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  }
  return diff == 0;
}

// Accepts unsigned integers and non-negative signed ones: 7 gives 7, while -1, 2.5, a string or a
// missing field give none.
std::optional<std::uint64_t> callback_id(const Json* value) {
  if (value == nullptr) return std::nullopt;
  if (value->is_number_unsigned()) return value->get<std::uint64_t>();
  if (value->is_number_integer() && value->get<std::int64_t>() >= 0) {
    return static_cast<std::uint64_t>(value->get<std::int64_t>());
  }
  return std::nullopt;
}

// Null when the field is absent, so callers test for null before reading its type.
const Json* member(const Json& request, const char* field) {
  const auto it = request.find(field);
  return it == request.end() ? nullptr : &*it;
}

// The last occurrence wins, as in a parsed object.
const Json* head_member(const BoundedJson& parsed, std::string_view field) {
  // Scans every head pair rather than stopping early: for head key "a" then key "b", the result is
  // "b".
  const Json* found = nullptr;
  for (const auto& [name, value] : parsed.head) {
    if (name == field) found = &value;
  }
  return found;
}

constexpr JsonLimits kPageMessageLimits{kPageMessageMaxBytes, kPageMessageMaxDepth};

}  // namespace

// admit returns no lines while a text is being counted, and a summary line once a new second
// begins.
void Core::write_page_fault_line(std::string_view line) {
  for (const std::string& out : page_fault_lines_.admit(line, RepeatedLines::Clock::now()))
    write_error_line(out);
}

void Core::drop_request(std::string_view why) {
  write_page_fault_line("Brelmora: page request dropped: " + std::string(why));
}

void Core::on_page_message(const PageOrigin& from, std::string_view text) {
  // The bridge writes the key and the answer slots before the arguments, so a request that
  // cannot be read whole can still be refused to the page that sent it.
  BoundedJson parsed = parse_bounded_json(text, kPageMessageLimits, "args");
  if (parsed.fault != JsonFault::None) return refuse_unreadable(from, parsed);
  Json request = std::move(parsed.value);
  // Checked before any member lookup, which needs an object.
  if (!request.is_object()) return drop_request("not a JSON object");

  // The key is checked before any other field, so a request without the per-run key is dropped
  // unanswered and never reaches a handler.
  const Json* key = member(request, "key");
  if (key == nullptr || !key->is_string() ||
      !same_key(key->get_ref<const std::string&>(), run_key_)) {
    return drop_request("the per-run key does not match");
  }

  const Json* cmd = member(request, "cmd");
  const auto callback = callback_id(member(request, "callback"));
  const auto error = callback_id(member(request, "error"));
  // Without both answer slots there is nowhere to send a refusal, so these faults are dropped
  // rather than rejected.
  if (cmd == nullptr || !cmd->is_string() || !callback || !error) {
    return drop_request("the request lacks its command name or answer slots");
  }
  // The generation read here binds the answer to this instance of the web view; if its label is
  // later re-registered, the answer is dropped.
  const auto generation = window_generation(from.webview);
  if (!generation) return drop_request("the web view is not registered");

  const auto args_it = request.find("args");
  // A request without args gets an empty object; args is moved out, since the request is not read
  // again.
  Json args = args_it == request.end() ? Json::object() : std::move(*args_it);
  const std::string name = cmd->get<std::string>();

  PageOrigin origin = from;
  origin.generation = *generation;
  PageCommand command(name, std::move(args), std::move(origin),
                      std::make_unique<PageResponder>(weak_from_this(), from.webview, *generation,
                                                      *callback, *error));

  // Shell services go through the capability check with the sender's origin, whatever page sent
  // them.
  if (name.starts_with("plugin:")) {
    if (!config_.capability.allows(name, from)) {
      return command.reject("Command " + name + " not allowed by ACL");
    }
    return serve_plugin_command(std::move(command));
  }
  // The program's own commands serve its own pages only, whatever key a page shows.
  if (!command.origin().local) return command.reject("Command " + name + " not allowed by ACL");
  // A handler that declines the command has left it as it was.
  if (handlers_.on_page_command && handlers_.on_page_command(handle(), std::move(command))) return;
  // NOLINTNEXTLINE(bugprone-use-after-move)
  command.reject("Command " + name + " not found");
}

// Refuses only when the head carries the matching key, both answer slots and a registered web
// view; the answer goes to the error slot.
void Core::refuse_unreadable(const PageOrigin& from, const BoundedJson& parsed) {
  const std::string why = "the message is " + describe_fault(parsed, kPageMessageLimits);
  const Json* key = head_member(parsed, "key");
  const auto error = callback_id(head_member(parsed, "error"));
  const auto callback = callback_id(head_member(parsed, "callback"));
  const auto generation = window_generation(from.webview);
  if (key == nullptr || !key->is_string() ||
      !same_key(key->get_ref<const std::string&>(), run_key_) || !error || !callback ||
      !generation) {
    return drop_request(why);
  }
  write_page_fault_line("Brelmora: page request refused: " + why);
  answer(from.webview, *generation, *error, Json("invalid request: " + why));
}

// ---- the shell's own page services ----

void Core::serve_plugin_command(PageCommand&& command) {
  // Names the ACL allowed but that match none of these four are still rejected as not found.
  const std::string& name = command.name();
  if (name == "plugin:event|listen") return plugin_listen(std::move(command));
  if (name == "plugin:event|unlisten") return plugin_unlisten(std::move(command));
  if (name == "plugin:event|emit") return plugin_emit(std::move(command));
  if (name == "plugin:window|close") return plugin_window_close(std::move(command));
  command.reject("Command " + name + " not found");
}

// A target that is neither absent nor null must be exactly {"kind": "Any"}; {"kind": "Window"} is
// rejected.
void Core::plugin_listen(PageCommand&& command) {
  auto event = decode_string_arg(command, "event");
  if (!event) return command.reject(event.error().text());
  if (!is_valid_event_name(*event)) {
    return command.reject("invalid args `event` for command `" + command.name() +
                          "`: expected an event name of letters, digits, '-', '/', ':' and "
                          "'_', found " +
                          Json(*event).dump());
  }
  auto handler = decode_u64_arg(command, "handler");
  if (!handler) return command.reject(handler.error().text());
  const auto target = command.args().find("target");
  if (target != command.args().end() && !target->is_null()) {
    const bool any = target->is_object() && target->contains("kind") &&
                     (*target)["kind"].is_string() && (*target)["kind"] == "Any";
    if (!any) {
      return command.reject("invalid args `target` for command `" + command.name() +
                            R"(`: expected {"kind": "Any"}, found )" + target->dump());
    }
  }
  // The id comes from a counter shared by all web views, so ids never repeat across pages; the
  // per-view cap is checked under the same lock.
  std::uint64_t id = 0;
  bool full = false;
  {
    std::lock_guard lock(mutex_);
    const auto it = registry_.find(command.origin().webview);
    // Returning without an answer is fine here, since any answer would be dropped for a missing
    // web view.
    if (it == registry_.end()) return;  // the web view went away: nobody to answer
    full = it->second.listeners.size() >= kMaxListenersPerWebView;
    if (!full) {
      id = next_event_id_++;
      it->second.listeners.push_back(PageListener{*event, id, *handler});
    }
  }
  // The rejection is sent after the lock is released, so answering never runs while holding
  // mutex_.
  if (full) {
    return command.reject("too many listeners in this page: at most " +
                          std::to_string(kMaxListenersPerWebView));
  }
  command.resolve(Json(id));
}

// Removes only a listener matching both id and event; a wrong pair or a gone web view removes
// nothing yet still resolves with null.
void Core::plugin_unlisten(PageCommand&& command) {
  auto event = decode_string_arg(command, "event");
  if (!event) return command.reject(event.error().text());
  auto id = decode_u64_arg(command, "eventId");
  if (!id) return command.reject(id.error().text());
  {
    std::lock_guard lock(mutex_);
    const auto it = registry_.find(command.origin().webview);
    if (it != registry_.end()) {
      std::erase_if(it->second.listeners,
                    [&](const PageListener& l) { return l.id == *id && l.event == *event; });
    }
  }
  command.resolve(nullptr);
}

void Core::plugin_emit(PageCommand&& command) {
  auto event = decode_string_arg(command, "event");
  if (!event) return command.reject(event.error().text());
  // The payload is taken out of the args rather than copied, and a failure from emit reaches the
  // page as its rejection text.
  auto emitted = emit(*event, command.take_arg("payload"));
  if (!emitted) return command.reject(emitted.error().text());
  command.resolve(nullptr);
}

void Core::plugin_window_close(PageCommand&& command) {
  const auto given = command.args().find("label");
  // With no label, or a null one, the page closes its own window.
  std::string label = command.origin().window;
  if (given != command.args().end() && !given->is_null()) {
    auto decoded = decode_string_arg(command, "label");
    if (!decoded) return command.reject(decoded.error().text());
    label = *decoded;
  }
  // The generation read now aims the close at the window currently holding that label.
  const auto generation = window_generation(label);
  if (!generation) return command.reject("window not found: " + label);
  // Answer first: closing its own window takes the asking page away.
  command.resolve(nullptr);
  // The close is sent without waiting, so a failure can only reach the log, never the page.
  log_if_failed("Fenêtre " + label + " non fermée",
                Window(shared_from_this(), label, *generation)
                    .send_window_operation(WindowOperation::close()));
}

}  // namespace shell
