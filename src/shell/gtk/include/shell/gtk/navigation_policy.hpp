#pragma once
// What a web view may show: only the program's own pages.
#include <webkit2/webkit2.h>

namespace shell::gtk {
// No other site, file or new window, frames included (a frame of another origin could post to
// the page channel); and no dropped file, which would be opened in place of the page.
void keep_to_own_pages(WebKitWebView* view);
}  // namespace shell::gtk
