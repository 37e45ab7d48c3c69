/*
 * Makers and built dialogs are kept apart, so form() can return the stored dialog on later calls.
 */
#include "platform/ui/FormSet.h"

#include <QDialog>

void FormSet::add(const QString &className, Factory make)
{
    // Adding a name again replaces its maker but keeps its place.
    if (!m_make.contains(className))
        m_order << className;
    m_make.insert(className, std::move(make));
}

QDialog *FormSet::form(const QString &className)
{
    if (QDialog *d = m_built.value(className))
        return d;
    const auto it = m_make.constFind(className);
    if (it == m_make.constEnd())
        return nullptr;
    QDialog *d = (*it)();
    m_built.insert(className, d);
    return d;
}
