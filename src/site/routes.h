// The site's addresses, grouped by what they serve. Each function adds its handlers to the
// router; the context outlives the server.
#pragma once

#include "site/http.h"

#include "site/http_helpers.h"
#include "site/signin_tickets.h"
#include "site/store.h"

namespace vantorel::site {

struct SiteContext {
  Store& store;
  SiteAddress address;
  SigninTickets& tickets;
};

// The program's sign-in (/click_user.asp), its tickets for the synchronised login
// (/ticket.asp) and the synchronised login itself (/jump.asp).
void add_signin_routes(Router& router, SiteContext& context);
// The program's forum post (/send.php).
void add_send_post_route(Router& router, SiteContext& context);
// Home, thread and account pages (/, /thread.php, /space.php).
void add_forum_routes(Router& router, SiteContext& context);
// Registration (/register.php).
void add_register_routes(Router& router, SiteContext& context);
// Browser sign-in and sign-out (/logging.php).
void add_logging_routes(Router& router, SiteContext& context);
// The signed-in account's pages: its threads (/my.php) and the password change (/memcp.php).
void add_member_routes(Router& router, SiteContext& context);

}  // namespace vantorel::site
