/*
 * Imitates service control without touching a real service: calls are logged as text and the
 * results come from fields the test sets or are fixed.
 */
#pragma once

#include "platform/ServiceControl.h"

#include <QStringList>

// An accelerator service with a state set by the test; records every call.
class ScriptedServices : public ServiceControl
{
public:
    explicit ScriptedServices(int initialState = ServiceStopped)
        : state(initialState)
    {}

    // Starting or stopping does not change it; a test that needs a new state must set it.
    int state;
    bool startWorks = true;
    QStringList calls;

    int GetServiceState(const QString &name) override
    {
        calls << QStringLiteral("state ") + name;
        return state;
    }
    bool StartAccelService(const QString &name) override
    {
        // Logged before the result is known, so a failed start is listed too.
        calls << QStringLiteral("start ") + name;
        return startWorks;
    }
    bool StopAccelService(const QString &name) override
    {
        calls << QStringLiteral("stop ") + name;
        return true;
    }
};
