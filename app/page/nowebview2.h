#pragma once

#include "basepage.h"

// Shown when the embedded web view cannot run: where to get its runtime.
class NoWebView2Page : public BasePageWidget
{
    Q_OBJECT
public:
    explicit NoWebView2Page(const RouteRequest &request, QWidget *parent = nullptr);

    // Settings "webview_runtime_url" and "webview_developer_url" override the two addresses.
    static QUrl runtimeInstallerUrl();
    static QUrl developerPageUrl();
};
