/*
 * Compiles only where the Qt Widgets headers are found, since sizeof needs the complete QWidget
 * type.
 */
#include <QWidget>

int vtNoWidgetsCheck()
{
    return sizeof(QWidget);
}
