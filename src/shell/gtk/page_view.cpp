/*
 * Builds and drives one WebKit view for a window. Its own user content manager carries the two
 * script message handlers and the start script for own-origin pages. Messages to the page are
 * queued by deliver and sent in batches from an idle callback. Messages from the page go to the
 * observer, marked with whether the current URI is of the own origin. Load and termination events
 * are passed on, and disconnect detaches everything tied to this object before it goes away.
 */
#include "shell/gtk/page_view.hpp"

#include <span>
#include <utility>

#include "shell/core/line_write.hpp"
#include "shell/gtk/navigation_policy.hpp"
#include "shell/gtk/page_script.hpp"
#include "shell/gtk/web_window.hpp"

namespace shell::gtk {

namespace {

// Empty for a missing or non-string property, so a console entry with a malformed level or text is
// still logged.
std::string js_string_property(JSCValue* object, const char* name) {
  g_autoptr(JSCValue) value = jsc_value_object_get_property(object, name);
  if (value == nullptr || !jsc_value_is_string(value)) return {};
  g_autofree gchar* text = jsc_value_to_string(value);
  return text != nullptr ? text : "";
}

}  // namespace

PageView::PageView(const WindowSpec& spec, const PageSetup& setup, const WebViewShared& shared,
                   WebWindowObserver& observer, Events events)
    : label_(spec.label),
      address_(page_address(spec.page)),
      observer_(observer),
      events_(std::move(events)) {
  content_.reset(webkit_user_content_manager_new());
  g_signal_connect(content_.get(), "script-message-received::brelmora", G_CALLBACK(on_message),
                   this);
  g_signal_connect(content_.get(), "script-message-received::brelmoraConsole",
                   G_CALLBACK(on_console), this);
  webkit_user_content_manager_register_script_message_handler(content_.get(), kRequestHandler);
  webkit_user_content_manager_register_script_message_handler(content_.get(), kConsoleHandler);
  {
    const std::string script = document_start_script(setup.init_script);
    // Only pages of the program's own origin get the bridge and its per-run key.
    const gchar* const allow[] = {"brelmora://localhost/*", nullptr};
    // Injected at document start in the top frame only, and only for URLs that match the allow
    // list, so subframes and foreign pages never get the bridge.
    g_autoptr(WebKitUserScript) user_script =
        webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr);
    webkit_user_content_manager_add_script(content_.get(), user_script);
  }

  // The pages' own sounds (the eye exercise's chime) start from a timer, never from a click,
  // which the default policy would refuse.
  g_autoptr(WebKitWebsitePolicies) policies =
      webkit_website_policies_new_with_policies("autoplay", WEBKIT_AUTOPLAY_ALLOW, nullptr);
  // A related view makes the new view share that view's web process, so the web context is given
  // only when there is none.
  GtkWidget* widget =
      shared.related != nullptr
          ? GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", shared.related,
                                    "user-content-manager", content_.get(), "settings",
                                    shared.settings, "website-policies", policies, nullptr))
          : GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", shared.context,
                                    "user-content-manager", content_.get(), "settings",
                                    shared.settings, "website-policies", policies, nullptr));
  view_ = WEBKIT_WEB_VIEW(widget);
  g_signal_connect(view_, "web-process-terminated", G_CALLBACK(on_terminated), this);
  g_signal_connect(view_, "load-changed", G_CALLBACK(on_load_changed), this);
  keep_to_own_pages(view_);
}

void PageView::load() {
  if (view_ != nullptr) webkit_web_view_load_uri(view_, address_.c_str());
}

void PageView::reload_own_page() {
  if (view_ == nullptr) return;
  // Stored data lives in the persistent profile, so a reload loses nothing kept.
  const char* uri = webkit_web_view_get_uri(view_);
  // An own-origin URI, such as a page the user moved to inside the program, is loaded again as it
  // is. A foreign URI, or none yet, falls back to the window's start address.
  if (uri != nullptr && is_own_origin(uri)) {
    webkit_web_view_load_uri(view_, uri);
  } else {
    webkit_web_view_load_uri(view_, address_.c_str());
  }
}

// Drops the pending idle source and every handler whose data is this object, then clears view_ so
// that load, deliver and reload become no-ops afterwards.
void PageView::disconnect() {
  if (deliveries_source_ != 0) g_source_remove(deliveries_source_);
  deliveries_source_ = 0;
  deliveries_.clear();
  if (view_ != nullptr) g_signal_handlers_disconnect_by_data(view_, this);
  if (content_) g_signal_handlers_disconnect_by_data(content_.get(), this);
  view_ = nullptr;
}

void PageView::deliver(const Json& message) {
  if (view_ == nullptr) return;
  deliveries_.push_back(message);
  // One idle source at a time: messages delivered before it runs join the same queue, so a burst
  // costs a single main-loop turn.
  if (deliveries_source_ == 0)
    deliveries_source_ =
        g_idle_add_full(G_PRIORITY_DEFAULT, &PageView::on_deliveries_due, this, nullptr);
}

gboolean PageView::on_deliveries_due(gpointer self) {
  auto* page = static_cast<PageView*>(self);
  page->deliveries_source_ = 0;
  // A moved-from vector is only valid but unspecified, hence the clear that follows.
  std::vector<Json> due = std::move(page->deliveries_);
  page->deliveries_.clear();
  if (page->view_ == nullptr) return G_SOURCE_REMOVE;
  // 2500 queued messages make three scripts of 1000, 1000 and 500 messages. A batch of one becomes
  // a plain receive call in receive_calls.
  constexpr std::size_t kPerScript = 1000;
  for (std::size_t at = 0; at < due.size(); at += kPerScript) {
    const auto batch =
        std::span<const Json>(due).subspan(at, std::min(kPerScript, due.size() - at));
    const std::string script = receive_calls(batch);
    webkit_web_view_evaluate_javascript(page->view_, script.c_str(),
                                        static_cast<gssize>(script.size()), nullptr, nullptr,
                                        nullptr, nullptr, nullptr);
  }
  return G_SOURCE_REMOVE;
}

void PageView::on_message(WebKitUserContentManager*, WebKitJavascriptResult* result,
                          gpointer self) {
  auto* page = static_cast<PageView*>(self);
  JSCValue* value = webkit_javascript_result_get_js_value(result);
  if (value == nullptr || !jsc_value_is_string(value)) return;  // the bridge posts text only
  g_autofree gchar* text = jsc_value_to_string(value);
  if (text == nullptr) return;
  // Whether the message is local is judged from the URI the view shows when the message arrives,
  // not from the address it was opened with.
  const char* uri = page->view_ != nullptr ? webkit_web_view_get_uri(page->view_) : nullptr;
  const bool local = uri != nullptr && is_own_origin(uri);
  // Label and body are copied out first because the observer may delete the window, and with it
  // this object and the text it points to.
  const WindowLabel label = page->label_;
  const std::string body = text;
  page->observer_.page_message(label, body, local);  // may delete the window
}

void PageView::on_console(WebKitUserContentManager*, WebKitJavascriptResult* result,
                          gpointer self) {
  auto* page = static_cast<PageView*>(self);
  JSCValue* value = webkit_javascript_result_get_js_value(result);
  if (value == nullptr || !jsc_value_is_object(value)) return;
  write_error_line(console_line(page->label_, js_string_property(value, "level"),
                                js_string_property(value, "text")));
}

void PageView::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self) {
  auto* page = static_cast<PageView*>(self);
  // load_finished is optional. page_loaded below runs on each commit, that is once for each new
  // document.
  if (event == WEBKIT_LOAD_FINISHED && page->events_.load_finished) page->events_.load_finished();
  // A committed load is a new document: the previous one's registrations are void.
  if (event != WEBKIT_LOAD_COMMITTED) return;
  page->observer_.page_loaded(page->label_);
}

void PageView::on_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason,
                             gpointer self) {
  auto* page = static_cast<PageView*>(self);
  // An end asked for through the API is expected and not reported. Other reasons, such as a crash,
  // go to process_ended.
  if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) return;
  page->events_.process_ended(reason);
}

}  // namespace shell::gtk
