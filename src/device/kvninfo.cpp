#include "device/kvninfo.h"

#include "base/debuglog.h"
#include "base/uihooks.h"
#include "device/deviceoperations.h"
#include "device/kvnrequest.h"

KVNInfo::KVNInfo(QWidget *parentWidget)
    : m_parentWidget(parentWidget)
{
}

KVNInfo::~KVNInfo()
{
    delete m_request;
}

void KVNInfo::load(const QString &host)
{
    if (host.isEmpty())
        return;
    m_host = host;
    // A load still running is dropped: neither its done() nor its loaded() arrive.
    delete m_request;
    m_request = new KVNRequest(nullptr);
    m_request->whenDone(this, [this](bool failed) { loadKVNDone(failed); });
    m_request->createProgressDialog(tr("Loading settings of KVN %1...").arg(host), tr("Abort"),
                                    m_parentWidget);
    m_request->doRequest(host, DeviceOperations::uri(DeviceOperations::details));
}

void KVNInfo::loadKVNDone(bool error)
{
    debugLog(0, "<2>loading %s ended %s\n", qPrintable(m_host), error ? "with an error" : "well");

    if (error) {
        // The user's own "Abort" is no failure to be told about.
        if (!m_request->cancelled())
            UiHooks::warning(m_parentWidget, tr("Error"), m_request->errorText());
        // Deleted from the event loop: this slot runs inside the request's own signal.
        m_request->deleteLater();
        m_request = nullptr;
        emit loaded(true);
        return;
    }
    if (const KVN *kvn = m_request->record()) {
        m_record = *kvn;
        m_record.setName(m_host);
        emit loaded(false);
        return;
    }
    debugLog(0, "<2>Failed to get a pointer to an KVN\n");
    emit loaded(true);
}
