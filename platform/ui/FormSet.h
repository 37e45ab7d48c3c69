#pragma once

#include <QDialog>
#include <QHash>
#include <QStringList>

#include <functional>

// The program's dialogs by form class name ("TSelCPU"), listed in their
// creation order. Each is built the first time it is asked for and then kept
// for the whole run, keeping its field values between uses; start-up pays
// only for the dialogs it opens.
class FormSet
{
public:
    using Factory = std::function<QDialog *()>;

    // Lists a form, or changes how a listed form is built (before its first use).
    void add(const QString &className, Factory make);
    // The form, built now when this is its first use; null when not listed.
    QDialog *form(const QString &className);
    template <class T> T *get(const QString &className)
    {
        return qobject_cast<T *>(form(className));
    }
    // Null until the form has been used.
    QDialog *built(const QString &className) const { return m_built.value(className); }
    QStringList order() const { return m_order; }

private:
    QStringList m_order;
    QHash<QString, Factory> m_make;
    QHash<QString, QDialog *> m_built;
};
