#pragma once

// Wiring between the server core and the files that define what it answers. Each area of the
// service contract registers its handlers from its own file.
namespace Sim {

class Exchange;
class Server;
struct Request;

void addAccountMethods(Server &server);
void addSignUpAddresses(Server &server);
void addDeviceMethods(Server &server);
void addDevGroupMethods(Server &server);
void addGroupMethods(Server &server);
void addMessageMethods(Server &server);
void addLocationMethods(Server &server);
void addRecordingMethods(Server &server);

// Returns false for a path that is no test route.
bool serveTestRoute(const Request &request, Exchange exchange);

} // namespace Sim
