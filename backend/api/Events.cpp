// What clients report (events) and where they want push messages.
#include "backend/api/Handlers.h"

#include "backend/api/Validate.h"

namespace skarvel::backend::api {

// Checks the headers and the whole body before opening the transaction, so a malformed event costs
// no database work.
Response HandleEvent(Exchange& x, const PathParams&) {
    Identity id = x.identity();
    json body = ParseBody(x.req.body);
    auto uuid = NormalizeUuid(Text(body, "uuid", 64));
    if (!uuid) Fail(400, "\"uuid\" must be a UUID");
    std::string name = Text(body, "event", 64);
    if (name.empty()) Fail(400, "\"event\" must not be empty");
    int64_t value = OptInt(body, "value", INT32_MIN, INT32_MAX).value_or(0);
    // Whatever remains after removing the three named fields is stored as the event's data; a body
    // with nothing else gives "{}".
    json data = body;
    for (const char* k : {"uuid", "event", "value"}) data.erase(k);
    std::string text = data.dump(-1, ' ', false, json::error_handler_t::replace);
    // Measures the compact text that gets stored, in bytes, not the body as sent.
    if (text.size() > 8192) Fail(413, "event data too large");
    x.db().transact([&](Connection& c) {
        // Runs in the same transaction as the insert, so a refused device leaves no event behind.
        st::Profile p = x.authorize(c, id);
        st::InsertEvent(c, *uuid, p.id, name, value, text, x.now);
    });
    return JsonAnswer({{"success", true}});
}

Response HandleRegisterDevice(Exchange& x, const PathParams&) {
    Identity id = x.identity();
    json body = ParseBody(x.req.body);
    std::string service = Text(body, "msgService", 32);
    std::string token = Text(body, "msgToken", 4096);
    if (!IsIdentifier(service)) Fail(400, "bad \"msgService\"");
    x.db().transact([&](Connection& c) {
        // The profile is not needed; the call is made for its 403 and for confirming a device
        // handed out by a reset.
        x.authorize(c, id);
        st::SetPush(c, id.device, service, token);
    });
    return JsonAnswer({{"success", true}});
}

}  // namespace skarvel::backend::api
