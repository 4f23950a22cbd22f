#pragma once

#include <QNetworkProxy>
#include <QString>
#include <QStringList>

// Where the maker's web server is and how to reach it: its host (the setting
// "UpdateServer/host", which the environment variable KVN_UPDATE_SERVER overrides, each as
// "host" or "host:port"; the maker's server when neither is set), its port, and the proxy
// rule that every transfer with it follows (the proxy keys of the device tree's
// preferences).
//
// A value that is set but is not a bare host (and port) -- a URL, a path, a user name --
// is an error, never a reason to ask another server: host() is then empty, the update
// services send nothing and say configurationError().
class UpdateSite
{
public:
    // Empty when the configured value is not usable.
    static QString host();
    static quint16 port();
    // Why the configured server cannot be used, naming where the value comes from; empty
    // when it can.
    static QString configurationError();
    // The proxy of the preferences for the server, by the rule every transfer follows
    // (ProxySettings).
    static QNetworkProxy proxy();
    // PEM files of further keys that may sign the manager installer: the setting
    // "UpdateServer/keys" and the file in KVN_UPDATE_KEY (the demo's simulated server).
    static QStringList extraKeyFiles();

    static const char *const hostKey;
    static const char *const keysKey;
    static const char *const environmentVariable;
    static const char *const keyEnvironmentVariable;
    static const char *const defaultHost;
};
