/*
 * Keeps a web view on the program's own pages. Requests for a new window are always dropped. A
 * navigation to another origin, or one with no URI, is written to standard error and refused.
 * Drops onto the view are switched off.
 */
#include "shell/gtk/navigation_policy.hpp"

#include <string>

#include "shell/core/line_write.hpp"
#include "shell/gtk/page_script.hpp"

namespace shell::gtk {
namespace {

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                          WebKitPolicyDecisionType type, gpointer) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
      WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  // Returning FALSE here, and for the decision types passed over above, leaves the decision to
  // WebKit's default handling, which lets the load go on.
  if (uri != nullptr && is_own_origin(uri)) return FALSE;
  write_error_line(std::string("navigation refused: ") + (uri != nullptr ? uri : "(none)"));
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

}  // namespace

void keep_to_own_pages(WebKitWebView* view) {
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), nullptr);
  gtk_drag_dest_unset(GTK_WIDGET(view));
}

}  // namespace shell::gtk
