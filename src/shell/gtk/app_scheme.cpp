/*
 * Serves a custom URI scheme to WebKit from an AssetServer. register_app_scheme installs
 * on_request for the scheme and marks the scheme secure, CORS-enabled and local. on_request
 * refuses URIs outside the own origin with a not-found error and asks the server for the path. A
 * failed lookup becomes a plain-text 404. finish_with turns each response into a WebKit scheme
 * response with status, content type and headers.
 */
#include "shell/gtk/app_scheme.hpp"

#include <libsoup/soup.h>

#include <memory>
#include <string>

#include "shell/gtk/page_script.hpp"

namespace shell::gtk {

namespace {

void finish_with(WebKitURISchemeRequest* request, AssetResponse response) {
  // The body moves into the stream without a copy; the stream frees it.
  auto* body = new std::string(std::move(response.body));
  const auto size = static_cast<gint64>(body->size());
  // This deleter runs when the last reference to the bytes drops, and it frees the string
  // allocated above.
  g_autoptr(GBytes) bytes = g_bytes_new_with_free_func(
      body->data(), body->size(), [](gpointer data) { delete static_cast<std::string*>(data); },
      body);
  g_autoptr(GInputStream) stream = g_memory_input_stream_new_from_bytes(bytes);
  g_autoptr(WebKitURISchemeResponse) answer = webkit_uri_scheme_response_new(stream, size);
  webkit_uri_scheme_response_set_status(answer, static_cast<guint>(response.status), nullptr);
  if (!response.content_type.empty())
    webkit_uri_scheme_response_set_content_type(answer, response.content_type.c_str());
  // The content type goes into the header list as well: fetch() shows only that list.
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  for (const auto& [name, value] : response.headers)
    soup_message_headers_append(headers, name.c_str(), value.c_str());
  // The header is appended only when the server's own headers lack Content-Type, so a
  // server-supplied one is never duplicated.
  if (!response.content_type.empty() &&
      soup_message_headers_get_one(headers, "Content-Type") == nullptr)
    soup_message_headers_append(headers, "Content-Type", response.content_type.c_str());
  webkit_uri_scheme_response_set_http_headers(answer, headers);  // takes ownership
  webkit_uri_scheme_request_finish_with_response(request, answer);
}

void on_request(WebKitURISchemeRequest* request, gpointer data) {
  const auto& server = *static_cast<const AssetServer*>(data);
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  if (uri == nullptr || !is_own_origin(uri)) {
    g_autoptr(GError) error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND,
                                                  "only brelmora://localhost is served");
    webkit_uri_scheme_request_finish_error(request, error);
    return;
  }
  const char* path = webkit_uri_scheme_request_get_path(request);
  // A null path reaches the server as an empty string.
  Result<AssetResponse> served = server(path != nullptr ? path : "");
  if (!served) {
    AssetResponse missing;
    missing.status = 404;
    missing.content_type = "text/plain; charset=utf-8";
    missing.body = served.error().text();
    // The error response also carries the CORS header, so a cross-origin fetch can read the 404
    // text.
    missing.headers.emplace_back("Access-Control-Allow-Origin", std::string(kOrigin));
    finish_with(request, std::move(missing));
    return;
  }
  finish_with(request, std::move(*served));
}

}  // namespace

void register_app_scheme(WebKitWebContext* context, const AssetServer& server) {
  const std::string scheme(kScheme);
  // Only the server's address is stored, with no destroy notify, so the server must outlive every
  // request on this context. The const_cast only fits the gpointer parameter, and on_request reads
  // the server as const.
  webkit_web_context_register_uri_scheme(context, scheme.c_str(), on_request,
                                         const_cast<AssetServer*>(&server), nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_local(security, scheme.c_str());
}

}  // namespace shell::gtk
