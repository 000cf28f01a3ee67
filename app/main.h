#pragma once

class Navigator;
class QWidget;

namespace App {

// The library's entry point: runs start-up and puts the application root into the host's window,
// which it then sizes, centres and shows.
void main(QWidget *window);

// The application root in the window: the window frame around the navigator, the route table,
// and the rule that a reply saying the sign-in is no longer valid shows the login page.
Navigator *buildRoot(QWidget *window);

// The watcher of what the operator watches, and the desktop notifications of its alerts, whose
// click brings the console to the front on the alert's device or message.
void startWatching();

// The window set-up once the window can be shown: where it was left when that place is still
// there, else normal state, 1440 x 850, centred on the screen under the pointer; title, shown with
// focus.
void readyToShow(QWidget *window);

} // namespace App
