#pragma once

class Navigator;

// The route table: every screen of the console by its route name.
namespace Routers {

void install(Navigator &navigator);

} // namespace Routers
