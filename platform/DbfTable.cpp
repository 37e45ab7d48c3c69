#include "platform/DbfTable.h"

// Placeholder until the dBase implementation lands.
std::unique_ptr<DbfTable> DbfTable::open(const QString &path, QString *error)
{
    if (error)
        *error = path + QStringLiteral(": not implemented");
    return nullptr;
}
bool DbfTable::create(const QString &, const QList<DbfField> &, QString *)
{
    return false;
}
int DbfTable::fieldIndex(const QString &name) const
{
    for (int i = 0; i < m_fields.size(); ++i)
        if (m_fields.at(i).name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}
QList<DbfRow> DbfTable::rows(QString *) const
{
    return {};
}
DbfRow DbfTable::findFirst(const QString &, const QString &, QString *) const
{
    return {};
}
int DbfTable::append(const QStringList &, QString *)
{
    return 0;
}
bool DbfTable::edit(int, const QStringList &, QString *)
{
    return false;
}
bool DbfTable::remove(int, QString *)
{
    return false;
}
