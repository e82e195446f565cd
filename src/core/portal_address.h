#pragma once

#include <QUrl>

// The web portal that serves the store catalogue and the sign-in page.
namespace portal_address {

// The configured base address. A development override in HALVEX_PORTAL_URL is used when it is an
// https address or an http address on a loopback host; anything else is ignored with a console line.
QUrl base_url();

// The sibling product's web page, advertised in the library. HALVEX_SIBLING_URL overrides it under the
// same rule as the portal address.
QUrl sibling_url();

// True for https addresses and for http addresses whose host is a loopback address or "localhost".
bool is_acceptable(const QUrl &url);

} // namespace portal_address
