#pragma once

#include "device/kvn.h"

#include <QObject>
#include <QPointer>

class KVNRequest;
class QWidget;

// Loads a device's complete settings (parameters, queues, drivers) with one request,
// shows a cancellable progress window meanwhile and reports failures itself.
class KVNInfo : public QObject
{
    Q_OBJECT
public:
    explicit KVNInfo(QWidget *parentWidget = nullptr);
    ~KVNInfo() override;

    // The settings of the last successful load, named by the host it was loaded from.
    const KVN &record() const { return m_record; }
    QString host() const { return m_host; }

signals:
    void loaded(bool error);

public slots:
    void load(const QString &host);

private:
    void loadKVNDone(bool error);

    QString m_host;
    KVNRequest *m_request = nullptr;
    KVN m_record;
    QWidget *m_parentWidget = nullptr; // not owned
};
