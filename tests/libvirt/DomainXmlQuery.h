#pragma once

#include <QStringList>
#include <QXmlStreamReader>

// Values at a path of element names ("devices/disk/target@dev") below the
// root element of xml: the attribute's value, or the element's text when no
// attribute is named. Namespaced elements go by their local name.
inline QStringList XmlValues(const QString &xml, const QString &path)
{
    const int at = path.indexOf(QLatin1Char('@'));
    const QStringList names = (at < 0 ? path : path.left(at)).split(QLatin1Char('/'));
    const QString attr = at < 0 ? QString() : path.mid(at + 1);
    QStringList out;
    QStringList stack;
    QXmlStreamReader r(xml);
    while (!r.atEnd()) {
        r.readNext();
        if (r.isStartElement()) {
            stack << r.name().toString();
            if (stack.mid(1) != names)
                continue;
            if (!attr.isEmpty()) {
                if (r.attributes().hasAttribute(attr))
                    out << r.attributes().value(attr).toString();
            } else {
                out << r.readElementText(QXmlStreamReader::IncludeChildElements);
                stack.removeLast();
            }
        } else if (r.isEndElement()) {
            stack.removeLast();
        }
    }
    return out;
}
