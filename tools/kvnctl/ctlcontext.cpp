#include "ctlcontext.h"

#include "hostlist.h"

bool CtlContext::addHosts(const QStringList &more, QString *error)
{
    HostList list;
    list.add(hosts);
    if (!list.addArguments(more, error))
        return false;
    hosts = list.hosts();
    return true;
}
