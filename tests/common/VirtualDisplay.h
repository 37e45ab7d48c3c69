#pragma once

#include <QProcess>
#include <QString>

// An Xvfb server on a free display for programs that need a real X display
// (the emulator's own window). Ended when the object goes.
class VirtualDisplay
{
public:
    VirtualDisplay();
    ~VirtualDisplay();
    // ":N", or empty when Xvfb could not be started.
    QString display() const { return m_display; }

private:
    QProcess m_xvfb;
    QString m_display;
};
