#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

struct DbfField
{
    QString name;  // upper case, at most 10 characters
    int width = 0; // character field width
};

// One live row: its 1-based record number and the field values in field
// order, trailing blanks removed.
struct DbfRow
{
    int recno = 0;
    QStringList values;
    QString value(int fieldIndex) const { return values.value(fieldIndex); }
};

// A dBase IV table of character fields. The object remembers only the path and
// the layout: every call reads the file anew and every change is written to it
// at once, so several objects on one file (and other programs) always agree.
class DbfTable
{
public:
    // Opens an existing table; null with *error naming the file and what is
    // wrong when it is missing, truncated or damaged.
    static std::unique_ptr<DbfTable> open(const QString &path, QString *error);

    // Creates a new empty table (language driver 0, UTF-8 text). Fails when
    // the file exists.
    static bool create(const QString &path, const QList<DbfField> &fields, QString *error);

    QString path() const { return m_path; }
    const QList<DbfField> &fields() const { return m_fields; }
    int fieldIndex(const QString &name) const; // -1 when absent

    // Live rows in record order (deleted rows skipped). On a read error the
    // list is empty and *error says why.
    QList<DbfRow> rows(QString *error = nullptr) const;

    // Records in the file, deleted ones included; -1 with *error when it
    // cannot be read.
    int recordCount(QString *error = nullptr) const;

    // First live row whose field equals text exactly; recno 0 when none.
    DbfRow findFirst(const QString &field, const QString &text, QString *error = nullptr) const;

    // Appends a row (values by field index; missing ones blank). Returns the
    // new record number, 0 on failure. A value longer than its field (in
    // bytes) or not representable in the table's code page is refused with
    // *error naming the field; nothing is written then.
    int append(const QStringList &values, QString *error = nullptr);
    // Replaces all values of a live record (missing ones blank), as append.
    bool edit(int recno, const QStringList &values, QString *error = nullptr);
    // Marks the record deleted; true when it is deleted now (also when it already was).
    bool remove(int recno, QString *error = nullptr);

private:
    QString m_path;
    QList<DbfField> m_fields;
};
