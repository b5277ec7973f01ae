/*
 * Holds the one attached host and the label pointer last sent to it.
 */
#include "PlotHost.h"

namespace {

PlotHost* attachedHost = nullptr;
const char* shownLabel = nullptr;

}

void AttachPlotHost(PlotHost* host)
{
    attachedHost = host;
    // Forgotten so that a new host receives its first label even if unchanged.
    shownLabel = nullptr;
}

PlotHost* AttachedPlotHost()
{
    return attachedHost;
}

void ShowFormulaLabel(const char* label)
{
    if (label == shownLabel || attachedHost == nullptr)
        return;
    shownLabel = label;
    attachedHost->ShowFormulaLabel(label);
}
