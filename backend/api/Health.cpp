// The health check for load balancers and monitors.
#include "backend/api/Handlers.h"

namespace skarvel::backend::api {

Response HandleHealth(Exchange& x, const PathParams&) {
    auto c = x.db().lease();
    c->exec("SELECT 1");
    Response r;
    r.contentType = "text/plain";
    r.body = "ok\n";
    return r;
}

}  // namespace skarvel::backend::api
