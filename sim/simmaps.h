#pragma once

namespace Sim {

class Exchange;
struct Request;

// The map pages of the service's web server, "/amap.html" and "/gmap.html", with their script,
// outlines, marker images and Leaflet (read from the system's libjs-leaflet). Returns false for
// any other path.
bool serveMapPage(const Request &request, Exchange exchange);

} // namespace Sim
