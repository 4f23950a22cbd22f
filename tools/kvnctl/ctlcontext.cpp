/*
 * Merges more hosts into the context's, which stay unchanged when one is refused.
 */
#include "ctlcontext.h"

#include "ctlhosts.h"

bool CtlContext::addHosts(const QStringList &more, QString *error)
{
    CtlHosts list;
    list.add(hosts);
    if (!list.addArguments(more, error))
        return false;
    hosts = list.hosts();
    return true;
}
