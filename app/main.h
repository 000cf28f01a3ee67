#pragma once

class QWidget;

namespace App {

// The library's entry point: runs start-up and puts the application root into the host's window.
void main(QWidget *window);

} // namespace App
