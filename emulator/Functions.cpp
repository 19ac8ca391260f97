// The callable-function route and the country lookup; the callables themselves are a table
// (Callables.h).
#include "emulator/Crypto.h"
#include "emulator/ServerImpl.h"

namespace Vantor::Emulator {

void Server::Impl::RegisterFunctionRoutes() {
    router.Get(
        "/functions/GeoIPLookup", [this](const HttpRequest& request, HttpResponse& response) {
            const auto secret = request.Param("secret");
            if (settings.geoipSecret.empty() ||
                !Crypto::ConstantTimeEquals(secret, settings.geoipSecret)) {
                return Send(response, Failure(403, "PERMISSION_DENIED", "wrong secret"));
            }
            // The server listens on loopback only, so every caller gets the configured country.
            Send(response, Success({{"country", {{"iso_code", settings.geoipDefaultCountry}}}}));
        });
    PostJson(router, "/functions/([A-Za-z0-9_]+)",
             [this](const HttpRequest& request, const nlohmann::json& body) {
                 if (!body.contains("data") || !body["data"].is_object()) {
                     return BadArgument("the body must be {\"data\": {...}}");
                 }
                 // A bad or expired token is refused even by callables that need no user.
                 auto caller = OptionalCaller(request);
                 if (auto* refusal = std::get_if<Reply>(&caller)) {
                     return Failure(401, "UNAUTHENTICATED",
                                    refusal->body["error"]["code"].get<std::string>());
                 }
                 auto reply = callables.Call(request.Match(1), *this, std::get_if<User>(&caller),
                                             body["data"]);
                 if (reply.Ok()) reply.body = {{"result", reply.body}};
                 return reply;
             });
}

}  // namespace Vantor::Emulator
